// Centres a window on its monitor when it is first shown. GTK 4 has no
// call for it; on X11 the window is moved once it is mapped. On Wayland
// the compositor places windows and this does nothing.
#pragma once

#include <gtk/gtk.h>

namespace toolkit {

void CenterOnScreenWhenMapped(GtkWindow* window);

}  // namespace toolkit
