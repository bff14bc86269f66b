// The tile server's tiles (the build's TALVOREN_TILE_URL) over the offline
// world, credited only while they are drawn. The layer joins once a probe
// tile has loaded, so an offline machine makes one failed request and keeps
// the vector map; its credit comes with its first tile drawn; it leaves
// again, the credit with it, when every tile of a view failed (the network
// gone). After that, or after a probe that failed (a machine opened before
// its network was up), a move of the map probes again, at most every
// PROBE_GAP; the page's `online` event probes at once.
// The map fires 'tilesshown' and 'tilesgone' as they come and go.
//
//   const tiles = onlineTiles(map, { osmCredit });
//   tiles.probe();    // after the page's load
//   tiles.shown();    // whether tiles are on the map
//   tiles.onLayer(fn) // fn(layer) for the layer on the map now and each later one
import L from 'leaflet';
import { OSM_LINK } from './osmcredit.js';

export const TILE_URL = TALVOREN_TILE_URL;
const TRANSPARENT = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
const CREDIT = `© ${OSM_LINK} 贡献者`;
export const PROBE_GAP = 5000;

export const tileAddress = (z, x, y, url = TILE_URL) => url.replace('{z}', z).replace('{x}', x).replace('{y}', y);

// osmCredit: the map's credit for OpenStreetMap's data (osmcredit.js), which
// leaves the offline map's parts unnamed under the tiles.
export function onlineTiles(map, { url = TILE_URL, now = () => performance.now(), osmCredit }) {
  let layer = null;
  let probing = false;
  let missed = false; // the tiles went away, or a probe failed
  let lastProbe = -Infinity;
  // The tiles of the view now loading: drawn, and failed.
  let drawn = 0;
  let failed = 0;
  let credited = false;
  const watchers = [];
  const credit = (on) => {
    if (on === credited) return;
    credited = on;
    if (on) map.attributionControl.addAttribution(CREDIT);
    else map.attributionControl.removeAttribution(CREDIT);
    osmCredit.underTiles(on);
  };

  function probe() {
    if (layer || probing) return;
    probing = true;
    lastProbe = now();
    const img = new Image();
    img.onload = () => {
      probing = false;
      show();
    };
    img.onerror = () => {
      probing = false;
      missed = true;
    };
    img.src = tileAddress(0, 0, 0, url);
  }

  const events = {
    loading: () => (drawn = failed = 0),
    // A failed tile is given the transparent one, whose load is no tile drawn.
    tileload: (e) => {
      if (e.tile.getAttribute('src') === TRANSPARENT) return;
      drawn++;
      credit(true);
    },
    tileerror: () => failed++,
    load: () => !drawn && failed && hide(),
  };

  function show() {
    if (layer) return;
    layer = L.tileLayer(url, {
      maxZoom: 19,
      noWrap: true,
      keepBuffer: 1,
      // Only the tiles of the final view, not of every step of a fly-to.
      updateWhenZooming: false,
      updateWhenIdle: true,
      errorTileUrl: TRANSPARENT,
    });
    layer.on(events).addTo(map);
    for (const fn of watchers) fn(layer);
    map.fire('tilesshown');
  }

  function hide() {
    layer.off(events).remove();
    layer = null;
    credit(false);
    missed = true;
    lastProbe = now();
    map.fire('tilesgone');
  }

  map.on('moveend', () => missed && !layer && now() - lastProbe >= PROBE_GAP && probe());
  window.addEventListener('online', probe);
  const onLayer = (fn) => {
    watchers.push(fn);
    if (layer) fn(layer);
  };
  return { probe, onLayer, shown: () => !!layer };
}
