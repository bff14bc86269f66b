// The search box's answers on the map: what "搜索" (or Enter) finds is put
// on the map through the page's setPoint, with the candidate list under the
// box, OpenStreetMap's credit while a Nominatim result or a station from
// OpenStreetMap's data is shown, and the
// message line. The page hands over its map, its elements, its readout and
// its credit for OpenStreetMap's data (map/osmcredit.js).
//
//   const panel = searchPanel({ map, ui, setPoint, flash, hideMessage, convert, osmCredit });
//   panel.search(text);   // -> Promise of the place applied, or null
//   panel.warm(text);     // reads the part of the data a search will need
//   panel.candidates();   // the places listed, for tests
import L from 'leaflet';
import { createGazetteer, shardName, parseShard } from './gazetteer.js';
import { createGeocoder } from './nominatim.js';
import { createSearch } from './search.js';
import { candidateList } from './candidates.js';
import { loadAsset } from '../core/assetloader.js';

// OpenStreetMap's credit is on the map while a Nominatim result, or a place
// of the offline data that comes from OpenStreetMap (a station), is shown.
const CREDIT = '地名搜索';

// Nominatim's context is its whole address: the list shows it, the readout not.
const placeText = (hit) => {
  const name = hit.label || hit.name || '';
  return hit.key && hit.ctx && hit.ctx !== name ? `${name}（${hit.ctx}）` : name;
};

export function searchPanel({ map, ui, setPoint, flash, hideMessage, convert, osmCredit }) {
  const gazetteer = createGazetteer(async (i) => parseShard(await loadAsset(shardName(i))));
  const geocode = createGeocoder();
  window.addEventListener('online', () => geocode.reset());
  const find = createSearch({
    gazetteer,
    geocode,
    online: () => navigator.onLine !== false,
    convert,
  });

  const creditOpenStreetMap = (on) => osmCredit(CREDIT, on);

  let searchSeq = 0;

  // Puts the point on a found place and shows it.
  function goTo(hit, source, approximate = false) {
    creditOpenStreetMap(source === 'nominatim' || !!hit.osm);
    const at = L.latLng(hit.lat, hit.lng);
    // "约": only near the place asked for (an address's district, the city around a county), or one of namesakes.
    setPoint(at, source === 'coordinates' ? '' : `${approximate ? '约 ' : ''}${placeText(hit)}`);
    // Nominatim's box (checked in nominatim.js), no closer than a street.
    if (hit.bounds) map.flyToBounds(L.latLngBounds([hit.bounds.slice(0, 2), hit.bounds.slice(2)]), { maxZoom: 17, duration: 0.8 });
    else map.flyTo(at, hit.zoom || Math.max(map.getZoom(), 10), { duration: 0.8 });
  }

  const candidates = candidateList({
    onPick(place) {
      hideMessage();
      goTo(place, place.key ? 'gazetteer' : 'nominatim');
      window.dispatchEvent(new CustomEvent('candidate-picked', { detail: { result: place } }));
    },
  }).addTo(map);

  async function search(raw) {
    const query = String(raw ?? '').trim();
    if (!query) return null;
    const seq = ++searchSeq;
    let answer;
    try {
      answer = await find(query, ui.system.value);
    } catch {
      answer = { result: null, source: 'gazetteer', message: '未找到' };
    }
    if (seq !== searchSeq) return null; // a newer search took over
    const { result: hit, source, message, candidates: list = [], note = '', approximate = false } = answer;
    if (hit) {
      hideMessage();
      goTo(hit, source, approximate);
    }
    // One place surely found says all; several, a guess or an approximate answer get the list.
    if (list.length > 1 || (list.length && (!hit || note))) candidates.show(note, list, hit ? list.indexOf(hit) : -1);
    else candidates.clear();
    if (message) flash(message);
    window.dispatchEvent(new CustomEvent('search-done', { detail: { query, found: !!hit, source, result: hit, candidates: list.length } }));
    return hit;
  }

  return {
    search,
    warm: (text) => gazetteer.warm(text),
    candidates: () => candidates.places().map((p) => ({ label: p.label || p.name, ctx: p.ctx || '', lat: p.lat, lng: p.lng })),
  };
}
