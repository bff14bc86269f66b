// One credit for what the map shows of OpenStreetMap's data, naming each
// part while it is shown (海岸线、车站 © OpenStreetMap 贡献者), instead of
// a credit a part. While the tiles' own credit is shown (onlinetiles.js:
// © OpenStreetMap 贡献者), the offline map's parts under them go unnamed.
// The page's first script makes it and hands it to the later one's parts
// (a module of each script would be a credit of its own).
export const OSM_LINK = '<a href="https://www.openstreetmap.org/copyright" target="_blank" rel="noopener">OpenStreetMap</a>';
// The parts, in the order the credit names them; those of the offline map.
const OSM_PARTS = ['海岸线', '车站', '地名搜索'];
const UNDER_TILES = new Set(['海岸线', '车站']);

// -> credit(part, shown), and credit.underTiles(shown).
export function osmCredit(map) {
  const shown = new Set();
  let tiles = false;
  let text = '';
  const update = () => {
    const parts = OSM_PARTS.filter((p) => shown.has(p) && !(tiles && UNDER_TILES.has(p)));
    const next = parts.length ? `${parts.join('、')} © ${OSM_LINK} 贡献者` : '';
    if (next === text) return;
    if (text) map.attributionControl?.removeAttribution(text);
    text = next;
    if (text) map.attributionControl?.addAttribution(text);
  };
  const credit = (part, on) => {
    if (on) shown.add(part);
    else shown.delete(part);
    update();
  };
  credit.underTiles = (on) => {
    tiles = on;
    update();
  };
  return credit;
}
