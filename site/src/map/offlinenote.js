// A small, quiet note at the map's foot where the offline map is coarser than
// the scale it is shown at (its shapes more than a few pixels off), gone
// while online tiles cover the map.
import L from 'leaflet';

export const NOTE_TEXT = '离线地图：此比例下仅供参考';

// How far the offline shapes may lie from where they are, in metres, by the
// map drawn (site/README.md has the measurements): the 1:50m world's coast,
// and in the finer map of China and its neighbours Natural Earth's 1:10m
// lakes and rivers, which are coarser than its coast from OpenStreetMap.
export const OFFLINE_ERROR_M = { world: 1900, detail: 700 };
// Off by more than this many pixels, the map says so.
export const NOTE_PX = 3;

const EARTH_CIRCUMFERENCE_M = 40075016.686;

// Metres a pixel spans at a zoom and latitude, on the map's Mercator plane.
export const metresPerPixel = (zoom, lat) => (EARTH_CIRCUMFERENCE_M * Math.cos((lat * Math.PI) / 180)) / (256 * 2 ** zoom);

// Whether shapes off by errorM metres are more than NOTE_PX pixels off.
export const coarseAt = (zoom, lat, errorM) => errorM / metresPerPixel(zoom, lat) > NOTE_PX;

// options.detailShown(): whether the finer map is drawn in the view.
export const OfflineNote = L.Control.extend({
  options: { position: 'bottomright', detailShown: () => false },

  onAdd(map) {
    this._tilesCover = false;
    const el = L.DomUtil.create('div', 'offline-note');
    el.id = 'offlineNote';
    el.textContent = NOTE_TEXT;
    el.setAttribute('role', 'note');
    L.DomEvent.disableClickPropagation(el);
    this._el = el;
    map.on('zoomend moveend', this.update, this);
    this.update();
    return el;
  },

  onRemove(map) {
    map.off('zoomend moveend', this.update, this);
  },

  // Online tiles drawn over the whole view (true) or not (false).
  setTilesCover(cover) {
    this._tilesCover = !!cover;
    this.update();
  },

  shown() {
    return !!this._el && !this._el.hidden;
  },

  update() {
    if (!this._el) return this;
    const map = this._map;
    const error = this.options.detailShown() ? OFFLINE_ERROR_M.detail : OFFLINE_ERROR_M.world;
    this._el.hidden = this._tilesCover || !coarseAt(map.getZoom(), map.getCenter().lat, error);
    return this;
  },
});

// Tiles cover the map once a tile layer has loaded every tile of the view
// with none failed, until it starts loading others.
export function watchTiles(layer, note) {
  let failed = 0;
  layer.on('loading', () => {
    failed = 0;
    note.setTilesCover(false);
  });
  layer.on('tileerror', () => {
    failed++;
    note.setTilesCover(false);
  });
  layer.on('load', () => note.setTilesCover(failed === 0));
  layer.on('remove', () => note.setTilesCover(false));
  // Watched only once it has loaded its first tiles, perhaps.
  if (layer._map && !layer.isLoading()) note.setTilesCover(true);
}
