// The few browser globals Leaflet reads as it loads, for node: its geometry,
// all that the build and the tests use of it, needs no DOM. Import this
// before anything that imports Leaflet.
globalThis.window ??= globalThis;
globalThis.devicePixelRatio ??= 1;
globalThis.document ??= { documentElement: { style: {} }, createElement: () => ({ style: {} }) };
globalThis.navigator ??= { userAgent: 'node', platform: '' };
