// What src/page/later.js reads after the first frame. It runs in the page the
// first script made and uses that page's Leaflet (build.mjs).
export { searchPanel } from '../search/searchpanel.js';
export { addOfflineLayers, nearbyReadout } from '../map/offline.js';
