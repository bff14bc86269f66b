// Xlib for the tests, without its Button1..Button5 macros, which would
// otherwise rename the window's buttons.
#pragma once

#include <gdk/x11/gdkx.h>

#undef Button1
#undef Button2
#undef Button3
#undef Button4
#undef Button5
