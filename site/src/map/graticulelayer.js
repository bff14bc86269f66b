// The graticule under the world's land, drawn again for each view.
import L from 'leaflet';
import { graticuleStep, graticuleLines } from './graticule.js';

export function addGraticule(map, { renderer, pane }) {
  const graticule = L.layerGroup([], { pane }).addTo(map);
  function draw() {
    const b = map.getBounds().pad(0.5);
    const lines = graticuleLines(b.getSouth(), b.getWest(), b.getNorth(), b.getEast(), graticuleStep(map.getZoom()));
    graticule.clearLayers();
    for (const line of lines) {
      const drawn = L.polyline(line, { renderer, pane, interactive: false, color: '#9dbbd0', weight: 0.6, opacity: 0.8 });
      // Under the land whenever it is drawn again, as at open.
      graticule.addLayer(drawn);
      drawn.bringToBack();
    }
  }
  draw();
  map.on('moveend', draw);
  return graticule;
}
