// How the process draws, windows and web views alike, chosen by what the
// machine has.
//
// Without a GPU, GL runs through Mesa's software rasteriser, which makes
// the map slow to draw and costs tens of megabytes: there the web view
// draws without acceleration and GTK draws with cairo. With a render node
// of a real GPU both keep their accelerated defaults.
#pragma once

#include <webkit/webkit.h>

namespace app {

struct RenderingPolicy {
    bool softwareOnly;
    WebKitHardwareAccelerationPolicy acceleration;
};

RenderingPolicy ChooseRenderingPolicy();

// Picks GTK's renderer for the windows still to be realized; call after
// GTK is initialised and before the main window is created. A renderer the
// user chose explicitly stays.
void ApplyRenderingPolicy();

}  // namespace app
