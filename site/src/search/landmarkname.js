// Whether a Chinese text names a landmark by the word for its kind: 天坛,
// 灵隐寺, 黄鹤楼, 南京南站, 武汉大学, 人民广场, 岳麓山, 青海湖. Such a name is
// often also a small place's (天坛 is the town that is 浮山县's seat, in
// Shanxi, 591 km from the temple): the text then asks for the landmark, and
// the small place only shares its name.

// The last words of a landmark's name, by its kind (one character, or the
// two of a kind whose last one alone says too little: 大学, 广场, 公园).
const KIND_WORDS = /(?:大学|广场|公园|机场|景区|瀑布|[寺庙宫观庵祠塔阁楼亭坛陵墓园馆院站场桥山峰岭湖泉潭峡洞岛门])$/u;
const ONLY_HAN = /^\p{Script=Han}+$/u;

// True for a text of Chinese characters that ends in such a word after a
// name of its own (天坛, not 坛).
export function namesLandmark(text) {
  const m = ONLY_HAN.test(text) ? KIND_WORDS.exec(text) : null;
  return !!m && [...text].length > [...m[0]].length;
}
