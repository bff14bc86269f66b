// The offline map's place labels (one canvas, redrawn when the view settles)
// and first-level division borders, both from data read on demand.
import L from 'leaflet';
import { FONT_PX, placeLabels, labelBudget } from './labelfit.js';
import { decodeLine } from '../shared/formats.js';

const FONT = '"Noto Sans CJK SC", "Microsoft YaHei", "PingFang SC", system-ui, sans-serif';
const font = (size) => `${size === 3 ? 'bold ' : ''}${FONT_PX[size]}px ${FONT}`;

export const LabelLayer = L.Layer.extend({
  initialize(places, options) {
    this._places = places;
    L.setOptions(this, options);
    this._widths = new Map();
  },

  onAdd(map) {
    this._canvas = L.DomUtil.create('canvas', 'place-labels leaflet-zoom-hide');
    this._canvas.style.pointerEvents = 'none';
    this._canvas.setAttribute('aria-hidden', 'true');
    map.getPane(this.options.pane).appendChild(this._canvas);
    map.on('moveend zoomend resize viewreset', this._draw, this);
    this._draw();
  },

  onRemove(map) {
    map.off('moveend zoomend resize viewreset', this._draw, this);
    this._canvas.remove();
  },

  // What was drawn last, for tests: [{ label, lat, lng, left, top, right, bottom }].
  drawn() {
    return this._drawn ?? [];
  },

  // The page's panels and the map's controls, in view pixels.
  _reserved() {
    const origin = this._map.getContainer().getBoundingClientRect();
    return [...document.querySelectorAll(this.options.covers)].map((el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left - origin.left, top: r.top - origin.top, right: r.right - origin.left, bottom: r.bottom - origin.top };
    });
  },

  _measure(ctx, text, size) {
    const key = `${size}\t${text}`;
    let w = this._widths.get(key);
    if (w === undefined) {
      ctx.font = font(size);
      w = ctx.measureText(text).width;
      this._widths.set(key, w);
    }
    return w;
  },

  _draw() {
    const map = this._map;
    const size = map.getSize();
    const ratio = window.devicePixelRatio || 1;
    const canvas = this._canvas;
    canvas.width = Math.round(size.x * ratio);
    canvas.height = Math.round(size.y * ratio);
    canvas.style.width = `${size.x}px`;
    canvas.style.height = `${size.y}px`;
    L.DomUtil.setPosition(canvas, map.containerPointToLayerPoint([0, 0]));
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, size.x, size.y);
    const b = map.getBounds();
    const view = { west: b.getWest(), east: b.getEast(), south: b.getSouth(), north: b.getNorth(), width: size.x, height: size.y };
    const places = this._places;
    const labels = placeLabels(
      places,
      view,
      (lat, lng) => {
        const p = map.latLngToContainerPoint([lat, lng]);
        return [p.x, p.y];
      },
      (text, s) => this._measure(ctx, text, s),
      { maxLabels: labelBudget(size.x, size.y), reserved: this._reserved() },
    );
    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    for (const l of labels) {
      const s = places.size[l.index];
      ctx.fillStyle = '#5b6670';
      ctx.beginPath();
      ctx.arc(l.x, l.y, s >= 2 ? 2.6 : 2, 0, 2 * Math.PI);
      ctx.fill();
      ctx.font = font(s);
      ctx.textAlign = l.alignRight ? 'right' : 'left';
      const tx = l.alignRight ? l.x - 5 : l.x + 5;
      ctx.strokeStyle = 'rgba(255, 255, 255, 0.9)';
      ctx.lineWidth = 3;
      ctx.strokeText(places.label[l.index], tx, l.y);
      ctx.fillStyle = s >= 2 ? '#1f2b33' : '#34444f';
      ctx.fillText(places.label[l.index], tx, l.y);
    }
    this._drawn = labels.map((l) => ({
      label: places.label[l.index],
      lat: places.lat[l.index],
      lng: places.lng[l.index],
      left: l.left,
      top: l.top,
      right: l.right,
      bottom: l.bottom,
    }));
  },
});

// Division borders as one polyline set on the world's canvas.
export function divisionLayer({ scale, lines }, options) {
  const coordinates = lines.map((deltas) => {
    const flat = decodeLine(deltas, scale);
    const line = new Array(flat.length / 2);
    for (let i = 0; i < flat.length; i += 2) line[i / 2] = [flat[i], flat[i + 1]];
    return line;
  });
  return L.geoJSON({ type: 'MultiLineString', coordinates }, options);
}
