import 'leaflet/dist/leaflet.css';
import './page.css';
import L from 'leaflet';
import { SYSTEMS, SYSTEMS_NOTE, fromWgs84, toWgs84, formatDecimal, formatDms } from '../geo/coords.js';
import { WORLD_ASSET, loadAsset } from '../core/assetloader.js';
import { graticuleStep, graticuleLines } from '../map/graticule.js';
import { worldShapes } from '../map/worldlayers.js';
import { worldPlanes, decodeWorldPlane } from '../shared/worldplane.js';
import coarseWorld from '../map/coarseworld.js';
import { loadLater } from './later.js';
import { once } from '../core/once.js';
import { onlineTiles } from '../map/onlinetiles.js';

const $ = (id) => document.getElementById(id);
const ui = {
  lng: $('citylng'),
  lat: $('citylat'),
  name: $('cityName'),
  btn: $('btn'),
  system: $('crs'),
  lngDms: $('lngDms'),
  latDms: $('latDms'),
  zoom: $('zoom'),
  place: $('place'),
  msg: $('msg'),
};
// The nearest named place, on a line of its own under the readout.
ui.nearby = document.querySelector('.readout').appendChild(document.createElement('span'));
ui.nearby.id = 'nearby';
ui.nearby.className = 'nearby';
// Empty until its code and the places are read; then for the point shown.
let nearby = null;
const showNearby = (p) => nearby?.(p);

const timings = (window.__timings = { load: null, first: null, drawn: null });
const stamp = () => performance.timeOrigin + performance.now();
window.addEventListener('load', () => {
  timings.load = stamp();
  tiles.probe();
});

for (const s of SYSTEMS) ui.system.add(new Option(s.label, s.id));
ui.system.value = 'WGS84';
ui.system.title = SYSTEMS_NOTE;

const ATTRIBUTION = [
  '<a href="https://www.naturalearthdata.com/" target="_blank" rel="noopener">Natural Earth</a>',
  '<a href="https://www.geonames.org/" target="_blank" rel="noopener">GeoNames</a> (CC BY 4.0)',
].join(' | ');

// The view holds one world: never zoomed out so far that the world is
// narrower than the view, never panned past ±180°. So every point shown is
// drawn where its own longitude is, and a click reads what is under it.
const WORLD = L.latLngBounds([[-90, -180], [90, 180]]);
const map = L.map('map', {
  preferCanvas: true,
  worldCopyJump: false,
  maxZoom: 18,
  maxBounds: WORLD,
  maxBoundsViscosity: 1,
  zoomSnap: 1,
});
const fitMinZoom = () => map.setMinZoom(Math.max(0, Math.ceil(Math.log2(map.getSize().x / 256))));
fitMinZoom();
map.on('resize', fitMinZoom);
window.__map = map;
map.attributionControl.setPrefix('<a href="https://leafletjs.com/" target="_blank" rel="noopener">Leaflet</a>');
map.attributionControl.addAttribution(ATTRIBUTION);
map.setView([30, 60], 2);

// The offline world sits under the tile pane so online tiles cover it.
map.createPane('world').style.zIndex = 150;
const worldRenderer = L.canvas({ pane: 'world', padding: 0.3 });

// Either world, coarse or 1:50m, is drawn by the same layers in the same
// styles, so the one replacing the other changes only the detail.
const worldBase = { renderer: worldRenderer, pane: 'world', interactive: false };
// The land filled and its coast stroked, from the same points (worldplane.js).
const landLayer = (plane) =>
  worldShapes(plane, { ...worldBase, fill: true, fillColor: '#f7f4ec', fillOpacity: 1, color: '#8fb3c9', weight: 0.8, opacity: 1 });
const borderLayer = (plane) => worldShapes(plane, { ...worldBase, color: '#b9a48c', weight: 0.8, opacity: 0.9 });

const graticule = L.layerGroup([], { pane: 'world' }).addTo(map);
function drawGraticule() {
  const b = map.getBounds().pad(0.5);
  const lines = graticuleLines(b.getSouth(), b.getWest(), b.getNorth(), b.getEast(), graticuleStep(map.getZoom()));
  graticule.clearLayers();
  for (const line of lines) {
    const drawn = L.polyline(line, { renderer: worldRenderer, pane: 'world', interactive: false, color: '#9dbbd0', weight: 0.6, opacity: 0.8 });
    // Under the land whenever it is drawn again, as at open.
    graticule.addLayer(drawn);
    drawn.bringToBack();
  }
}

drawGraticule();
map.on('moveend', drawGraticule);

// Leaflet paints its canvas on the next frame; the frame after that is on screen.
const onScreen = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// The coarse world is part of the page, as text lines (tools/worldlines.mjs),
// and drawn at once, so the first frame is a map; the 1:50m world, built on
// the map's plane, is read meanwhile and takes its place.
const coarsePlanes = worldPlanes(coarseWorld);
const coarse = L.layerGroup([landLayer(coarsePlanes.land), borderLayer(coarsePlanes.borders)]).addTo(map);
window.__mapReady = false;
const firstFrame = onScreen().then(() => {
  timings.first = stamp();
  window.dispatchEvent(new CustomEvent('map-first-frame', { detail: { ...timings } }));
});

// The 50m world's land layer, which the finer map of China draws in (src/detailmap.js).
let worldLand = null;

// The 50m world is read at once but drawn only once the first frame is on
// screen, in a task of its own, so that a click meanwhile is read before.
async function fullWorld() {
  const bytes = await loadAsset(WORLD_ASSET);
  await firstFrame;
  await nextTask();
  const world = decodeWorldPlane(bytes);
  worldLand = landLayer(world.land);
  const layers = [worldLand, borderLayer(world.borders)];
  // In one task: the canvas is redrawn once, with the new world and without the old.
  L.layerGroup(layers).addTo(map);
  coarse.remove();
  await onScreen();
}

// The labels and division borders come after the 50m world, over it; if
// that cannot be read or is no world, over the coarse one, which stays.
const worldDrawn = fullWorld().then(
  () => (timings.drawn = stamp()),
  (error) => console.error('the 1:50m world is not drawn:', error),
);
worldDrawn.then(async () => {
  try {
    window.__offline = (await loadLater()).addOfflineLayers(map, {
      renderer: worldRenderer,
      pane: 'world',
      land: worldLand,
      shapes: worldShapes,
      tiles,
    });
  } finally {
    window.__mapReady = true;
    window.dispatchEvent(new CustomEvent('map-drawn', { detail: { ...timings } }));
  }
}).catch((error) => console.error(error));

// The tile server's tiles over the offline world, while they are drawn.
const tiles = (window.__tiles = onlineTiles(map));

// The picked point, always WGS-84 and wrapped to -180..180.
let point = null;
const pin = L.divIcon({
  className: 'pin',
  iconSize: [26, 38],
  iconAnchor: [13, 37],
  html:
    '<svg viewBox="0 0 26 38" width="26" height="38" aria-hidden="true">' +
    '<path d="M13 1C6.4 1 1 6.3 1 12.9 1 22 13 37 13 37s12-15 12-24.1C25 6.3 19.6 1 13 1z" fill="#d8432f" stroke="#8c1f12" stroke-width="1.5"/>' +
    '<circle cx="13" cy="13" r="4.5" fill="#fff"/></svg>',
});
const marker = L.marker([0, 0], { icon: pin, draggable: true, keyboard: false });

function show() {
  ui.zoom.textContent = String(map.getZoom());
  showNearby(point);
  if (!point) return;
  const [lng, lat] = fromWgs84(point.lng, point.lat, ui.system.value);
  ui.lng.value = formatDecimal(lng);
  ui.lat.value = formatDecimal(lat);
  ui.lngDms.textContent = formatDms(lng, 'lng');
  ui.latDms.textContent = formatDms(lat, 'lat');
}

function setPoint(latlng, placeName = '') {
  point = L.latLng(latlng).wrap();
  marker.setLatLng(latlng);
  if (!map.hasLayer(marker)) marker.addTo(map);
  ui.place.textContent = placeName;
  // Cut with an ellipsis when long (page.css): the whole name on hover.
  ui.place.title = placeName;
  show();
}

map.on('click', (e) => setPoint(e.latlng));
marker.on('drag', () => {
  point = marker.getLatLng().wrap();
  ui.place.textContent = ui.place.title = '';
  show();
});
map.on('zoomend', show);
ui.system.addEventListener('change', show);
show();

let msgTimer = 0;
function flash(text) {
  clearTimeout(msgTimer);
  ui.msg.textContent = text;
  ui.msg.hidden = false;
  msgTimer = setTimeout(() => (ui.msg.hidden = true), 3000);
}
function hideMessage() {
  clearTimeout(msgTimer);
  ui.msg.hidden = true;
}

// The search's code is read after the first frame. A search asked for
// before it is there waits for it, in turn; none is dropped.
let panel = null;
const searchCode = once(() =>
  loadLater().then((more) => (panel ??= more.searchPanel({ map, ui, setPoint, flash, hideMessage, convert: { toWgs84, fromWgs84 } }))),
);
window.__candidates = () => panel?.candidates() ?? [];
function search(raw) {
  return searchCode().then(
    (p) => p.search(raw),
    (error) => {
      console.error(error);
      if (String(raw ?? '').trim()) flash('未找到');
      return null;
    },
  );
}
window.__search = search;
firstFrame.then(() => {
  searchCode().catch(() => {});
  loadLater().then((more) => {
    nearby ??= more.nearbyReadout(ui.nearby);
    show();
  }, () => {});
});

ui.btn.addEventListener('click', () => search(ui.name.value));
// Typing reads the part of the data the search will need.
ui.name.addEventListener('input', () => searchCode().then((p) => p.warm(ui.name.value), () => {}));
ui.name.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && !e.isComposing) {
    e.preventDefault();
    search(ui.name.value);
  }
});
