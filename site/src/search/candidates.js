// The list of places a search found, as a map control under the search box:
// a line of words (same-name places, a guess, an approximate answer), then up
// to ten places, best first, each with its context and kind. Clicking one (or
// Enter on it; arrow keys move between them, Escape closes) calls onPick.
//
//   const list = candidateList({ onPick(place, index) {} }).addTo(map);
//   list.show(note, places, current);   // current: index applied, or -1
//   list.clear();
import L from 'leaflet';

const text = (tag, className, content) => {
  const el = L.DomUtil.create(tag, className);
  el.textContent = content;
  return el;
};

// The words for a landmark's kind.
export const LANDMARK_TEXT = { station: '车站', subway: '地铁站', tram: '电车站', airport: '机场', peak: '山', lake: '湖', river: '河' };

// What a place of the gazetteer is, in the list's words.
export function kindText(p) {
  if (LANDMARK_TEXT[p.kind]) return LANDMARK_TEXT[p.kind];
  if (p.level === 1) return '省级行政区';
  if (p.level === 2) return '地级行政区';
  if (p.level === 3) return '县级行政区';
  if (p.kind === 'country') return '国家/地区';
  if (p.kind === 'division') return '一级行政区';
  if (p.kind === 'district') return '区县';
  if (p.kind === 'town') return '乡镇/街道';
  return p.capital ? '首都' : '城镇';
}

// What a place is and where, in one line.
export function describe(p) {
  const kind = p.key ? kindText(p) : 'OpenStreetMap';
  return [p.ctx, kind].filter(Boolean).join(' · ');
}

export const CandidateList = L.Control.extend({
  options: { position: 'topright', onPick: () => {} },

  onAdd() {
    const box = L.DomUtil.create('div', 'candidates');
    box.setAttribute('role', 'region');
    box.setAttribute('aria-label', '候选地点');
    box.hidden = true;
    L.DomEvent.disableClickPropagation(box);
    L.DomEvent.disableScrollPropagation(box);
    this._box = box;
    this._places = [];
    L.DomEvent.on(box, 'click', this._click, this);
    L.DomEvent.on(box, 'keydown', this._key, this);
    return box;
  },

  onRemove() {
    L.DomEvent.off(this._box, 'click', this._click, this);
    L.DomEvent.off(this._box, 'keydown', this._key, this);
    this._box = null;
  },

  show(note, places, current = -1) {
    const box = this._box;
    if (!box) return this;
    box.replaceChildren();
    this._places = places;
    if (!places.length) return this.clear();
    const head = L.DomUtil.create('div', 'candidates-head', box);
    const words = text('span', 'candidates-note', note || '候选地点：');
    words.id = 'candidatesNote';
    head.append(words);
    const close = text('button', 'candidates-close', '×');
    close.type = 'button';
    close.title = '关闭';
    close.setAttribute('aria-label', '关闭候选列表');
    close.dataset.close = '1';
    head.append(close);
    const list = L.DomUtil.create('ol', 'candidates-list', box);
    list.setAttribute('aria-labelledby', 'candidatesNote');
    places.forEach((p, i) => {
      const item = L.DomUtil.create('li', '', list);
      const b = L.DomUtil.create('button', 'candidate', item);
      b.type = 'button';
      b.dataset.index = String(i);
      b.append(text('span', 'candidate-name', p.label || p.name || ''), text('span', 'candidate-ctx', describe(p)));
      if (i === current) b.setAttribute('aria-current', 'true');
    });
    box.hidden = false;
    return this;
  },

  // Marks the place shown on the map.
  mark(index) {
    for (const b of this._buttons()) {
      if (Number(b.dataset.index) === index) b.setAttribute('aria-current', 'true');
      else b.removeAttribute('aria-current');
    }
  },

  clear() {
    if (this._box) {
      this._box.hidden = true;
      this._box.replaceChildren();
    }
    this._places = [];
    return this;
  },

  places() {
    return this._places;
  },

  _buttons() {
    return this._box ? [...this._box.querySelectorAll('button.candidate')] : [];
  },

  _click(e) {
    // Not the map's: the list may empty itself first, and Leaflet then no longer sees it came from here.
    L.DomEvent.stopPropagation(e);
    const b = e.target.closest?.('button');
    if (!b) return;
    if (b.dataset.close) {
      this.clear();
      return;
    }
    const i = Number(b.dataset.index);
    const place = this._places[i];
    if (!place) return;
    this.mark(i);
    this.options.onPick(place, i);
  },

  _key(e) {
    if (e.key === 'Escape') {
      this.clear();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const all = this._buttons();
    const at = all.indexOf(document.activeElement);
    const next = all[(at + (e.key === 'ArrowDown' ? 1 : all.length - 1)) % all.length];
    if (next) {
      L.DomEvent.preventDefault(e);
      next.focus();
    }
  },
});

export const candidateList = (options) => new CandidateList(options);
