// The map page's entry: it only wires the folders together. The map and
// its coarse world are drawn first; the rest of the page's code (the search,
// the labels, the nearest place: more.js) is read once that frame is on
// screen (later.js).
import 'leaflet/dist/leaflet.css';
import './page.css';
import { fromWgs84, toWgs84 } from '../geo/coords.js';
import { once } from '../core/once.js';
import { onScreen } from '../core/frames.js';
import { createMapView } from '../map/mapview.js';
import { addGraticule } from '../map/graticulelayer.js';
import { openWorld } from '../map/worldswap.js';
import { worldShapes } from '../map/worldlayers.js';
import { onlineTiles } from '../map/onlinetiles.js';
import { osmCredit as makeOsmCredit } from '../map/osmcredit.js';
import { readoutElements, pointReadout } from './readout.js';
import { messageLine } from './messageline.js';
import { loadLater } from './later.js';
import { exposeForTests } from './testhooks.js';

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
readoutElements(ui);

const timings = { load: null, first: null, drawn: null };
const stamp = () => performance.timeOrigin + performance.now();
const { map, world } = createMapView('map');
// One credit for all the map shows of OpenStreetMap's data, the later
// script's parts too.
const osmCredit = makeOsmCredit(map);
// The tile server's tiles over the offline world, while they are drawn.
const tiles = onlineTiles(map, { osmCredit });
exposeForTests({ timings, map, mapReady: false, tiles });
window.addEventListener('load', () => {
  timings.load = stamp();
  tiles.probe();
});

addGraticule(map, world);
const replaceWorld = openWorld(map, world);
const firstFrame = onScreen().then(() => {
  timings.first = stamp();
  window.dispatchEvent(new CustomEvent('map-first-frame', { detail: { ...timings } }));
});
// The labels and division borders come after the 50m world, over it; if
// that cannot be read, over the coarse one, which stays. The finer map of
// China draws in the 50m world's land layer (map/detailmap.js).
replaceWorld(firstFrame)
  .then(
    (land) => {
      timings.drawn = stamp();
      return land;
    },
    (error) => console.error('the 1:50m world is not drawn:', error),
  )
  .then(async (land) => {
    try {
      const more = await loadLater();
      const offline = more.addOfflineLayers(map, {
        ...world,
        land,
        shapes: worldShapes,
        tiles,
        osmCredit,
        onLabels: (labels) => exposeForTests({ labels }),
      });
      exposeForTests({ offline });
    } finally {
      exposeForTests({ mapReady: true });
      window.dispatchEvent(new CustomEvent('map-drawn', { detail: { ...timings } }));
    }
  })
  .catch((error) => console.error(error));

const readout = pointReadout(map, ui);
const messages = messageLine(ui.msg);

// The search's code is read after the first frame. A search asked for
// before it is there waits for it, in turn; none is dropped.
let panel = null;
const searchCode = once(() =>
  loadLater().then(
    (more) =>
      (panel ??= more.searchPanel({
        map,
        ui,
        setPoint: readout.setPoint,
        flash: messages.flash,
        hideMessage: messages.hide,
        convert: { toWgs84, fromWgs84 },
        osmCredit,
      })),
  ),
);
function search(raw) {
  return searchCode().then(
    (p) => p.search(raw),
    (error) => {
      console.error(error);
      if (String(raw ?? '').trim()) messages.flash('未找到');
      return null;
    },
  );
}
exposeForTests({ search, candidates: () => panel?.candidates() ?? [] });
firstFrame.then(() => {
  searchCode().catch(() => {});
  loadLater().then((more) => readout.describeNearby(more.nearbyReadout(ui.nearby)), () => {});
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
