// Waiting for the screen: Leaflet paints its canvas on the next frame, so
// the frame after that is on screen; a task of its own lets input be read first.
export const onScreen = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
export const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
