// Which place labels fit in the view: the most populous first, each kept
// only where its box overlaps none already kept (an R-tree of the kept boxes).
import RBush from 'rbush';

// Font size in CSS pixels by the place's size class (tools/mapplaces.mjs).
export const FONT_PX = [11, 12, 13, 14];
const GAP = 3; // clear space around every label, px

// places: columns from parsePlaces; view: {west, south, east, north, width,
// height}; toPoint(lat, lng) -> [x, y] in view pixels; measure(text, size)
// -> width in px; reserved: boxes no label may touch (the page's panels and
// labels drawn already); include(i): whether place i may be labelled at all.
// Returns [{ index, x, y, left, top, right, bottom, alignRight }] where
// (x, y) is the place's dot and the box holds dot and text.
export function placeLabels(places, view, toPoint, measure, { maxLabels = 80, maxTried = 4000, reserved = [], include = () => true } = {}) {
  const kept = [];
  const taken = new RBush();
  const add = (b) => taken.insert({ minX: b.left, minY: b.top, maxX: b.right, maxY: b.bottom });
  const free = (b) => !taken.collides({ minX: b.left - GAP, minY: b.top - GAP, maxX: b.right + GAP, maxY: b.bottom + GAP });
  const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= view.width && b.bottom <= view.height;
  for (const b of reserved) add(b);
  let tried = 0;
  for (let i = 0; i < places.count && kept.length < maxLabels && tried < maxTried; i++) {
    if (!include(i)) continue;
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
