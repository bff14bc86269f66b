// Whether a Chinese text names a landmark by the word for its kind: 天坛,
// 灵隐寺, 黄鹤楼, 南京南站, 武汉大学, 人民广场, 岳麓山, 青海湖. Such a name is
// often also a small place's (天坛 is the town that is 浮山县's seat, in
// Shanxi, 591 km from the temple): the text then asks for the landmark, and
// the small place only shares its name.

import { ONLY_HAN } from '../shared/formats.js';

// The last words of a landmark's name, by its kind (one character, or the
// two of a kind whose last one alone says too little: 大学, 广场, 公园), in
// simplified and traditional characters (武漢大學, 北京故宮).
const KIND_WORDS = /(?:大学|大學|广场|廣場|公园|公園|机场|機場|景区|景區|瀑布|[寺庙廟宫宮观觀庵祠塔阁閣楼樓亭坛壇陵墓园園馆館院站场場桥橋山峰岭嶺湖泉潭峡峽洞岛島门門])$/u;

// The word for a landmark's kind that a text of Chinese characters ends in
// (站 of 南站, 大学), or null.
export function landmarkWord(text) {
  return ONLY_HAN.test(text) ? (KIND_WORDS.exec(text)?.[0] ?? null) : null;
}

// True for such a text that has a name of its own before the word (天坛, not 坛).
export function namesLandmark(text) {
  const word = landmarkWord(text);
  return !!word && [...text].length > [...word].length;
}

// True for the rest of a text after a place's name that says a landmark of
// that place: a name of one (南站, 故宫, 岳麓山), a kind of two characters or
// more (大学, 机场), or 站 (北京站: a station bears its place's name); not
// another character alone (桥 of 太平桥 is no landmark of 太平区).
export function namesLandmarkOf(rest) {
  return namesLandmark(rest) || rest === '站' || (landmarkWord(rest) === rest && [...rest].length > 1);
}
