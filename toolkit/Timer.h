// A non-visual timer that can be declared in a layout file, with its
// interval, its enabled state and its "timer" signal bound by name there.
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

#define TALVOREN_TYPE_TIMER (talvoren_timer_get_type())
G_DECLARE_FINAL_TYPE(TalvorenTimer, talvoren_timer, TALVOREN, TIMER, GObject)

G_END_DECLS
