// Which place labels fit in the view: the most populous first, each kept
// only where its box overlaps none already kept.

// Font size in CSS pixels by the place's size class (tools/labels.mjs).
export const FONT_PX = [11, 12, 13, 14];
const GAP = 3; // clear space around every label, px
const CELL = 64; // collision grid, px

// places: columns from parsePlaces; view: {west, south, east, north, width,
// height}; toPoint(lat, lng) -> [x, y] in view pixels; measure(text, size)
// -> width in px; reserved: boxes no label may touch (the page's panels).
// Returns [{ index, x, y, left, top, right, bottom, alignRight }] where
// (x, y) is the place's dot and the box holds dot and text.
export function placeLabels(places, view, toPoint, measure, { maxLabels = 80, maxTried = 4000, reserved = [] } = {}) {
  const kept = [];
  const grid = new Map();
  const cellsOf = (b) => {
    const out = [];
    for (let cy = Math.floor(b.top / CELL); cy <= Math.floor(b.bottom / CELL); cy++) {
      for (let cx = Math.floor(b.left / CELL); cx <= Math.floor(b.right / CELL); cx++) out.push(cy * 100000 + cx);
    }
    return out;
  };
  // The cells the box reaches with its gap: a label in the next cell may lie closer than GAP.
  const free = (b) =>
    cellsOf({ left: b.left - GAP, right: b.right + GAP, top: b.top - GAP, bottom: b.bottom + GAP }).every((c) =>
      (grid.get(c) ?? []).every((o) => b.right + GAP <= o.left || o.right + GAP <= b.left || b.bottom + GAP <= o.top || o.bottom + GAP <= b.top),
    );
  const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= view.width && b.bottom <= view.height;
  const add = (b) => {
    for (const c of cellsOf(b)) {
      let list = grid.get(c);
      if (!list) grid.set(c, (list = []));
      list.push(b);
    }
  };
  for (const b of reserved) add(b);
  let tried = 0;
  for (let i = 0; i < places.count && kept.length < maxLabels && tried < maxTried; i++) {
    const lat = places.lat[i];
    const lng = places.lng[i];
    if (lat < view.south || lat > view.north || lng < view.west || lng > view.east) continue;
    tried++;
    const [x, y] = toPoint(lat, lng);
    const size = places.size[i];
    const h = FONT_PX[size] + 2;
    const w = measure(places.label[i], size);
    // Text to the right of the dot, else to its left.
    for (const alignRight of [false, true]) {
      const b = alignRight
        ? { left: x - 5 - w, right: x + 3, top: y - h / 2, bottom: y + h / 2 }
        : { left: x - 3, right: x + 5 + w, top: y - h / 2, bottom: y + h / 2 };
      if (!inside(b) || !free(b)) continue;
      const label = { index: i, x, y, alignRight, ...b };
      kept.push(label);
      add(label);
      break;
    }
  }
  return kept;
}

// Labels for a view of this many pixels: about one per 90 × 60 px.
export const labelBudget = (width, height) => Math.max(8, Math.round((width * height) / 5400));
