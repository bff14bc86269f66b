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

  // Landmarks (landmarksfile.js) labelled from their kind's zoom, after the
  // larger places and before the small ones; onOsm(shown) hears whether one
  // from OpenStreetMap's data is drawn, for its credit.
  setLandmarks(marks, onOsm = () => {}) {
    this._marks = marks;
    this._onOsm = onOsm;
    if (this._map) this._draw();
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
    const toPoint = (lat, lng) => {
      const p = map.latLngToContainerPoint([lat, lng]);
      return [p.x, p.y];
    };
    const budget = labelBudget(size.x, size.y);
    const reserved = this._reserved();
    const drawn = [];
    // One pass of labels over those drawn so far.
    const fit = (set, include) => {
      const labels = placeLabels(set, view, toPoint, (text, s) => this._measure(ctx, text, s), {
        maxLabels: budget - drawn.length,
        reserved,
        include,
      });
      for (const l of labels) {
        reserved.push(l);
        drawn.push({ set, l });
      }
    };
    const places = this._places;
    const marks = this._marks;
    const zoom = map.getZoom();
    if (marks && zoom >= marks.lowest) {
      fit(places, (i) => places.size[i] >= 1);
      fit(marks, (i) => marks.from[i] <= zoom);
      fit(places, (i) => places.size[i] === 0);
    } else fit(places, () => true);

    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    for (const { set, l } of drawn) {
      const style = set === marks ? (MARK_STYLE[marks.kind[l.index]] ?? MARK_STYLE.other) : PLACE_STYLE[set.size[l.index] >= 2 ? 1 : 0];
      style.mark(ctx, l.x, l.y);
      ctx.font = style.font ?? font(set.size[l.index]);
      ctx.textAlign = l.alignRight ? 'right' : 'left';
      const tx = l.alignRight ? l.x - 5 : l.x + 5;
      ctx.strokeStyle = 'rgba(255, 255, 255, 0.9)';
      ctx.lineWidth = 3;
      ctx.strokeText(set.label[l.index], tx, l.y);
      ctx.fillStyle = style.text;
      ctx.fillText(set.label[l.index], tx, l.y);
    }
    this._drawn = drawn.map(({ set, l }) => ({
      label: set.label[l.index],
      ...(set === marks && { kind: marks.kind[l.index] }),
      lat: set.lat[l.index],
      lng: set.lng[l.index],
      left: l.left,
      top: l.top,
      right: l.right,
      bottom: l.bottom,
    }));
    const osm = drawn.some(({ set, l }) => set === marks && marks.osm[l.index] === 1);
    if (osm !== this._osmShown && this._onOsm) {
      this._osmShown = osm;
      this._onOsm(osm);
    }
  },
});

const dot = (color, r) => (ctx, x, y) => {
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
  ctx.fill();
};
const PLACE_STYLE = [
  { mark: dot('#5b6670', 2), text: '#34444f' },
  { mark: dot('#5b6670', 2.6), text: '#1f2b33' },
];
// Each kind of landmark its own mark: a railway station a square, a metro
// stop a ring, an airport a diamond, a mountain a triangle; a lake only its
// name, in the water's colour.
const TRANSIT = '#4b4f8c';
const MARK_STYLE = {
  station: {
    mark(ctx, x, y) {
      ctx.fillStyle = TRANSIT;
      ctx.fillRect(x - 3, y - 3, 6, 6);
    },
    text: '#35386b',
  },
  subway: {
    mark(ctx, x, y) {
      ctx.fillStyle = '#ffffff';
      ctx.strokeStyle = '#2f6db5';
      ctx.lineWidth = 1.6;
      ctx.beginPath();
      ctx.arc(x, y, 2.8, 0, 2 * Math.PI);
      ctx.fill();
      ctx.stroke();
    },
    text: '#28507f',
  },
  tram: { mark: dot('#2f6db5', 2), text: '#28507f' },
  airport: {
    mark(ctx, x, y) {
      ctx.fillStyle = '#2f6286';
      ctx.beginPath();
      ctx.moveTo(x, y - 4);
      ctx.lineTo(x + 4, y);
      ctx.lineTo(x, y + 4);
      ctx.lineTo(x - 4, y);
      ctx.closePath();
      ctx.fill();
    },
    text: '#254d69',
  },
  peak: {
    mark(ctx, x, y) {
      ctx.fillStyle = '#8a6a3c';
      ctx.beginPath();
      ctx.moveTo(x, y - 3.5);
      ctx.lineTo(x + 3.5, y + 3);
      ctx.lineTo(x - 3.5, y + 3);
      ctx.closePath();
      ctx.fill();
    },
    text: '#6b5230',
  },
  lake: { mark() {}, text: '#2f6e99', font: `italic ${FONT_PX[0]}px ${FONT}` },
  other: { mark: dot('#6b7a3a', 2.4), text: '#4d5a2a' },
};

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
