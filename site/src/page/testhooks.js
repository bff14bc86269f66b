// What the program's tests and benchmarks read of the page, as window.__NAME
// (evaluated in the page's world). They are set here only, so this list is
// all they may rely on; the page itself never reads them.
//
//   timings     { load, first, drawn }: when the page's load event came, its
//               first frame was on screen and the 1:50m world was drawn (ms
//               since the epoch, null until then); bench/run, the opening tests
//   map         the Leaflet map, to move the view or read it
//   mapReady    false until the map is drawn whole (the 1:50m world, else
//               the coarse one, and the offline layers added); tests wait for it
//   offline     what addOfflineLayers returns: divisionsShown(),
//               detailShown(), urbanShown(), noteShown(), for the offline
//               map's tests
//   labels      the place labels' layer once its places are read: drawn()
//               is what is on screen, for the labels' tests
//   search      search(text) as "查询" runs it, -> promise of the place
//               applied; bench/harness.py times it
//   candidates  candidates(): the places listed, { label, ctx, lat, lng };
//               bench/search/run-view.py and the candidate list's tests
//   tiles       the online tiles (map/onlinetiles.js): shown(), probe(), for
//               the tests through the stand-in tile server
const HOOKS = new Set(['timings', 'map', 'mapReady', 'offline', 'labels', 'search', 'candidates', 'tiles']);

export function exposeForTests(values) {
  for (const [name, value] of Object.entries(values)) {
    if (!HOOKS.has(name)) throw new Error(`no test hook ${name}`);
    window[`__${name}`] = value;
  }
}
