// The Leaflet map the page picks points on, and the pane and canvas the
// offline world is drawn into, under the tile pane so online tiles cover it.
import L from 'leaflet';

const ATTRIBUTION = [
  '<a href="https://www.naturalearthdata.com/" target="_blank" rel="noopener">Natural Earth</a>',
  '<a href="https://www.geonames.org/" target="_blank" rel="noopener">GeoNames</a> (CC BY 4.0)',
].join(' | ');

// The view holds one world: never zoomed out so far that the world is
// narrower than the view, never panned past ±180°. So every point shown is
// drawn where its own longitude is, and a click reads what is under it.
const WORLD = L.latLngBounds([[-90, -180], [90, 180]]);

// -> { map, world: { renderer, pane } }
export function createMapView(element) {
  const map = L.map(element, {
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
  map.attributionControl.setPrefix('<a href="https://leafletjs.com/" target="_blank" rel="noopener">Leaflet</a>');
  map.attributionControl.addAttribution(ATTRIBUTION);
  map.setView([30, 60], 2);

  map.createPane('world').style.zIndex = 150;
  return { map, world: { renderer: L.canvas({ pane: 'world', padding: 0.3 }), pane: 'world' } };
}
