// How the process draws, windows and web views alike, chosen by what the
// machine has.
//
// Without a GPU, GL runs through Mesa's software rasteriser, which makes
// the map slow to draw and costs tens of megabytes: there the web view
// draws without acceleration and GTK draws with cairo, never loading GL.
// With a render node of a real GPU both keep their accelerated defaults.
#pragma once

#include <webkit/webkit.h>

namespace app {

struct RenderingPolicy {
    bool softwareOnly;
    WebKitHardwareAccelerationPolicy acceleration;
};

RenderingPolicy ChooseRenderingPolicy();

// Picks GTK's renderer and whether GDK may use GL; call before GTK is
// initialised. A choice the user made explicitly (GSK_RENDERER, GDK_DEBUG)
// stays.
void ApplyRenderingPolicy();

}  // namespace app
