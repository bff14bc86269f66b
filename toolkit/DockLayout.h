// Pixel-exact placement with docking, which GTK has no layout for.
//
// TalvorenControl is a plain container whose children sit at fixed
// rectangles (left/top/width/height) or are docked to its top, bottom or
// remaining client area, in child order. Numbers are given at 96 dpi and
// scaled to the display's font resolution. A control with a caption draws
// a group-box frame behind its children.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

typedef enum {
    TALVOREN_ALIGN_NONE,
    TALVOREN_ALIGN_TOP,
    TALVOREN_ALIGN_BOTTOM,
    TALVOREN_ALIGN_CLIENT,
} TalvorenAlign;

GType talvoren_align_get_type(void);
#define TALVOREN_TYPE_ALIGN (talvoren_align_get_type())

#define TALVOREN_TYPE_DOCK_LAYOUT (talvoren_dock_layout_get_type())
G_DECLARE_FINAL_TYPE(TalvorenDockLayout, talvoren_dock_layout, TALVOREN, DOCK_LAYOUT, GtkLayoutManager)

#define TALVOREN_TYPE_DOCK_LAYOUT_CHILD (talvoren_dock_layout_child_get_type())
G_DECLARE_FINAL_TYPE(TalvorenDockLayoutChild, talvoren_dock_layout_child, TALVOREN, DOCK_LAYOUT_CHILD,
                     GtkLayoutChild)

#define TALVOREN_TYPE_CONTROL (talvoren_control_get_type())
G_DECLARE_FINAL_TYPE(TalvorenControl, talvoren_control, TALVOREN, CONTROL, GtkWidget)

// Factor from 96-dpi layout numbers to logical pixels on this display.
double talvoren_layout_scale(GtkWidget* widget);

G_END_DECLS
