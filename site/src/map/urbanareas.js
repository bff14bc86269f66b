// The world's built-up areas (Natural Earth 1:50m, tools/urban.mjs), a quiet
// fill at city zoom, under the labels. Their outlines are coarse and reach
// into the sea, so they are filled on the world's canvas only over what is
// drawn there already (the land): the sea stays clear. Read on demand, the
// first time the map is at such a zoom.
import { loadAsset } from '../core/assetloader.js';
import { URBAN_ASSET } from '../shared/formats.js';
import { gunzipDetail, URBAN_FILE } from '../shared/detailplane.js';
import { once } from '../core/once.js';

export const URBAN_FROM_ZOOM = 7;
const URBAN_STYLE = { fillColor: '#d8ccb4', fillOpacity: 0.55, composite: 'source-atop' };

// renderer, pane: the world's canvas (the land's); shapes(plane, options):
// the page's world layers (worldlayers.js).
export function addUrbanAreas(map, { renderer, pane, shapes }) {
  let layer = null;
  const read = once(() =>
    loadAsset(URBAN_ASSET)
      .then((bytes) => gunzipDetail(bytes, URBAN_FILE))
      .then(({ urban }) => {
        layer = shapes(urban, { renderer, pane, interactive: false, stroke: false, fill: true, ...URBAN_STYLE });
        update();
      }));

  function update() {
    const near = map.getZoom() >= URBAN_FROM_ZOOM;
    if (near && !layer) read().catch((error) => console.error('the built-up areas are not drawn:', error));
    if (!layer || near === map.hasLayer(layer)) return;
    if (near) layer.addTo(map);
    else layer.remove();
  }

  map.on('zoomend', update);
  update();
  return {
    shown: () => !!layer && map.hasLayer(layer),
    remove() {
      map.off('zoomend', update);
      layer?.remove();
    },
  };
}
