// What the offline map shows beyond the world's shapes: place labels at
// every zoom, first-level division borders from zoom 4, built-up areas from
// zoom 7, landmarks (stations, airports, mountains, lakes) from zoom 9, and
// the nearest named place beside the readout. Their data is
// read on demand, after the world has been drawn, so opening the map does
// not wait for it.
import { loadJson } from '../core/assetloader.js';
import { once } from '../core/once.js';
import { DIVISIONS_ASSET, loadPlaces } from './placesfile.js';
import { nearestIndex, nearest, describeNearest } from './nearest.js';
import { LabelLayer, divisionLayer } from './maplayers.js';
import { loadLandmarks } from './landmarksfile.js';
import { LANDMARK_LABEL_FROM } from '../shared/formats.js';
import { addDetailMap } from './detailmap.js';
import { addUrbanAreas } from './urbanareas.js';
import { OfflineNote, watchTiles } from './offlinenote.js';

export const DIVISIONS_FROM_ZOOM = 4;
// The landmarks' labels are read the first time the map is this close.
const LANDMARKS_FROM_ZOOM = Math.min(...Object.values(LANDMARK_LABEL_FROM));

// land: the world's land layer, which the finer map of China draws in (when
// there is one), and shapes the world layers' factory; tiles: the online
// tiles (onlinetiles.js), whose every layer the note watches; osmCredit: the
// map's credit for OpenStreetMap's data (osmcredit.js); onLabels(layer): the
// place labels' layer, once its places are read.
export function addOfflineLayers(map, { renderer, pane, land, shapes, tiles, osmCredit, onLabels = () => {} }) {
  map.createPane('labels').style.zIndex = 160; // over the world, under online tiles
  const ready = {};
  let detail = null;
  const note = new OfflineNote({ detailShown: () => !!detail?.shown() }).addTo(map);
  if (land) {
    detail = addDetailMap(map, {
      land,
      shapes,
      rivers: { renderer, pane, color: '#8fb3c9', weight: 1, opacity: 0.9 },
      onChange: () => note.update(),
      osmCredit,
    });
  }
  const urban = addUrbanAreas(map, { renderer, pane, shapes });
  tiles?.onLayer((layer) => watchTiles(layer, note));
  ready.detailShown = () => !!detail?.shown();
  ready.urbanShown = () => urban.shown();
  ready.noteShown = () => note.shown();
  ready.places = loadPlaces().then((places) => {
    const layer = new LabelLayer(places, { pane: 'labels', covers: '.panel, .leaflet-control' }).addTo(map);
    onLabels(layer);
    const landmarks = () => {
      if (map.getZoom() < LANDMARKS_FROM_ZOOM) return;
      map.off('zoomend', landmarks);
      ready.landmarks = loadLandmarks().then(
        (marks) => layer.setLandmarks(marks, (osm) => osmCredit('车站', osm)),
        (error) => {
          console.error('the landmarks are not drawn:', error);
          map.on('zoomend', landmarks);
        },
      );
    };
    map.on('zoomend', landmarks);
    landmarks();
    return places;
  });

  let divisions = null;
  const showDivisions = () => {
    if (map.getZoom() < DIVISIONS_FROM_ZOOM) {
      if (divisions && map.hasLayer(divisions)) map.removeLayer(divisions);
      return;
    }
    if (divisions) {
      if (!map.hasLayer(divisions)) divisions.addTo(map);
      return;
    }
    ready.divisions = loadDivisions();
  };
  // Read once; a failed read is tried again at the next zoom.
  const loadDivisions = once(() =>
    loadJson(DIVISIONS_ASSET).then((data) => {
      divisions = divisionLayer(data, {
        renderer,
        pane,
        interactive: false,
        style: { color: '#c4ad93', weight: 0.7, opacity: 0.9, dashArray: '4 3', fill: false },
      });
      showDivisions();
    }));
  map.on('zoomend', showDivisions);
  showDivisions();
  ready.divisionsShown = () => !!divisions && map.hasLayer(divisions);
  return ready;
}

// Fills `element` with the nearest named place to each point shown; empty
// until the places have been read, or when there is no point.
export function nearbyReadout(element) {
  let index = null;
  let last = null;
  const show = () => {
    element.textContent = last && index ? describeNearest(index.places, nearest(index, last.lat, last.lng)) : '';
  };
  return (point) => {
    last = point;
    if (!index && point) {
      loadPlaces()
        .then((places) => {
          index ??= nearestIndex(places);
          show();
        })
        .catch(() => {});
    }
    show();
  };
}
