// The steps every start of the program takes before its main window, in
// the one order the program, its tests and its benchmarks share.
#pragma once

namespace app {

// Registers the compiled-in resources, initialises GTK (throws when there
// is no display), applies the rendering policy, registers the visual style
// "Luna" and puts it in use, and sets the application's title.
void Start();

}  // namespace app
