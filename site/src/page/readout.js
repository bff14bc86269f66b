// The picked point: the pin on the map and the readout, the point's
// longitude and latitude in the chosen system ("citylng", "citylat", which
// the program reads), in degrees, minutes and seconds, the zoom, the place's
// name and the nearest named place.
import L from 'leaflet';
import { SYSTEMS, SYSTEMS_NOTE, fromWgs84, formatDecimal, formatDms } from '../geo/coords.js';

const PIN = L.divIcon({
  className: 'pin',
  iconSize: [26, 38],
  iconAnchor: [13, 37],
  html:
    '<svg viewBox="0 0 26 38" width="26" height="38" aria-hidden="true">' +
    '<path d="M13 1C6.4 1 1 6.3 1 12.9 1 22 13 37 13 37s12-15 12-24.1C25 6.3 19.6 1 13 1z" fill="#d8432f" stroke="#8c1f12" stroke-width="1.5"/>' +
    '<circle cx="13" cy="13" r="4.5" fill="#fff"/></svg>',
});

// The system select filled, and the nearest place's line added under the readout.
export function readoutElements(ui) {
  for (const s of SYSTEMS) ui.system.add(new Option(s.label, s.id));
  ui.system.value = 'WGS84';
  ui.system.title = SYSTEMS_NOTE;
  ui.nearby = document.querySelector('.readout').appendChild(document.createElement('span'));
  ui.nearby.id = 'nearby';
  ui.nearby.className = 'nearby';
}

// -> { setPoint(latlng, placeName), show(), describeNearby(fn) }; a click
// sets the point, dragging the pin moves it.
export function pointReadout(map, ui) {
  // The picked point, always WGS-84 and wrapped to -180..180.
  let point = null;
  // Empty until its code and the places are read; then for the point shown.
  let nearby = null;
  const marker = L.marker([0, 0], { icon: PIN, draggable: true, keyboard: false });

  function show() {
    ui.zoom.textContent = String(map.getZoom());
    nearby?.(point);
    if (!point) return;
    const [lng, lat] = fromWgs84(point.lng, point.lat, ui.system.value);
    ui.lng.value = formatDecimal(lng);
    ui.lat.value = formatDecimal(lat);
    ui.lngDms.textContent = formatDms(lng, 'lng');
    ui.latDms.textContent = formatDms(lat, 'lat');
  }

  function setPoint(latlng, placeName = '') {
    point = L.latLng(latlng).wrap();
    marker.setLatLng(latlng);
    if (!map.hasLayer(marker)) marker.addTo(map);
    ui.place.textContent = placeName;
    // Cut with an ellipsis when long (page.css): the whole name on hover.
    ui.place.title = placeName;
    show();
  }

  map.on('click', (e) => setPoint(e.latlng));
  marker.on('drag', () => {
    point = marker.getLatLng().wrap();
    ui.place.textContent = ui.place.title = '';
    show();
  });
  map.on('zoomend', show);
  ui.system.addEventListener('change', show);
  show();

  return {
    setPoint,
    show,
    describeNearby(describe) {
      nearby ??= describe;
      show();
    },
  };
}
