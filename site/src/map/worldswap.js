// The world the map opens with, coarse then whole: the coarse world is part
// of the page, as text lines (tools/worldlines.mjs), and drawn at once, so
// the first frame is a map; the 1:50m world, built on the map's plane, is
// read meanwhile and takes its place in one redraw.
import L from 'leaflet';
import { WORLD_ASSET, loadAsset } from '../core/assetloader.js';
import { onScreen, nextTask } from '../core/frames.js';
import { worldPlanes, decodeWorldPlane } from '../shared/worldplane.js';
import { worldShapes } from './worldlayers.js';
import coarseWorld from './coarseworld.js';

// Either world, coarse or 1:50m, is drawn by the same layers in the same
// styles, so the one replacing the other changes only the detail.
function worldLayers({ renderer, pane }) {
  const base = { renderer, pane, interactive: false };
  // The land filled and its coast stroked, from the same points (worldplane.js).
  const land = (plane) =>
    worldShapes(plane, { ...base, fill: true, fillColor: '#f7f4ec', fillOpacity: 1, color: '#8fb3c9', weight: 0.8, opacity: 1 });
  const borders = (plane) => worldShapes(plane, { ...base, color: '#b9a48c', weight: 0.8, opacity: 0.9 });
  return { land, borders };
}

// Draws the coarse world now; -> replaceAfter(firstFrame), which reads the
// 50m world at once but draws it only once firstFrame has passed, in a task
// of its own, so that a click meanwhile is read before. Its promise ends
// with the 50m world on screen, and gives its land layer (which the finer
// map of China draws in, detailmap.js); it fails, and the coarse world
// stays, if that cannot be read or is no world.
export function openWorld(map, world) {
  const { land, borders } = worldLayers(world);
  const coarsePlanes = worldPlanes(coarseWorld);
  const coarse = L.layerGroup([land(coarsePlanes.land), borders(coarsePlanes.borders)]).addTo(map);
  return async function replaceAfter(firstFrame) {
    const bytes = await loadAsset(WORLD_ASSET);
    await firstFrame;
    await nextTask();
    const planes = decodeWorldPlane(bytes);
    const fullLand = land(planes.land);
    // In one task: the canvas is redrawn once, with the new world and without the old.
    L.layerGroup([fullLand, borders(planes.borders)]).addTo(map);
    coarse.remove();
    await onScreen();
    return fullLand;
  };
}
