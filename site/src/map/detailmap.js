// The finer map of China and its neighbours (detailplane.js) in the 1:50m
// world's place once the view is at city zoom and wholly inside its area:
// its land takes the world land layer's place among the map's layers (under
// the borders and labels), its rivers are drawn over it. Read on demand, the
// first time the view comes near its area at such a zoom.
import { loadAsset } from '../core/assetloader.js';
import { DETAIL_AREA, DETAIL_ASSET } from '../shared/formats.js';
import { gunzipDetail } from '../shared/detailplane.js';
import { once } from '../core/once.js';

export const DETAIL_FROM_ZOOM = 7;
// Its coast is OpenStreetMap's (ODbL), credited while it is drawn.
const CREDIT = '海岸线';

const [W, S, E, N] = DETAIL_AREA;
const inside = (b, [w, s, e, n]) => b.getWest() >= w && b.getSouth() >= s && b.getEast() <= e && b.getNorth() <= n;
const meets = (b) => b.getEast() >= W && b.getWest() <= E && b.getNorth() >= S && b.getSouth() <= N;

// land: the world's land layer; shapes(plane, options): the page's world
// layers (worldlayers.js, of the page's first script: not a copy of them
// here); rivers: the rivers' style and renderer; onChange(): called once the
// finer map is shown or hidden; osmCredit: the map's credit for
// OpenStreetMap's data (osmcredit.js).
export function addDetailMap(map, { land, shapes, rivers: riverOptions, onChange = () => {}, osmCredit: credit }) {
  const world = land.plane();
  let detail = null;
  let rivers = null;
  let shown = false;
  const read = once(() =>
    loadAsset(DETAIL_ASSET)
      .then(gunzipDetail)
      .then((d) => {
        detail = d;
        rivers = shapes(d.rivers, { interactive: false, ...riverOptions, fill: false });
        update();
      }));

  function update() {
    const b = map.getBounds();
    const near = map.getZoom() >= DETAIL_FROM_ZOOM && meets(b);
    if (near && !detail) read().catch((error) => console.error('the detail map is not drawn:', error));
    const show = near && !!detail && inside(b, detail.area);
    if (show === shown) return;
    shown = show;
    land.setPlane(show ? detail.land : world);
    if (show) rivers.addTo(map);
    else rivers.remove();
    credit(CREDIT, show);
    onChange(show);
  }

  map.on('moveend', update);
  update();
  return {
    shown: () => shown,
    remove() {
      map.off('moveend', update);
      if (shown) {
        land.setPlane(world);
        rivers.remove();
        credit(CREDIT, false);
      }
    },
  };
}
