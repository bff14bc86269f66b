#include "toolkit/WindowPlacement.h"

#include <gdk/x11/gdkx.h>

namespace toolkit {

namespace {

void CenterNow(GtkWidget* widget)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!surface || !GDK_IS_X11_DISPLAY(display)) return;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_surface_get_scale_factor(surface);
    // At the first map the surface may not have its size yet; the window's
    // natural size is what it will get (it cannot be resized).
    GtkRequisition size;
    gtk_widget_get_preferred_size(widget, nullptr, &size);
    const int x = area.x + (area.width - size.width) / 2, y = area.y + (area.height - size.height) / 2;
    XMoveWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), x * scale, y * scale);
}

void OnFirstMap(GtkWidget* widget, gpointer)
{
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnFirstMap), nullptr);
    CenterNow(widget);
}

}  // namespace

void CenterOnScreenWhenMapped(GtkWindow* window)
{
    g_signal_connect(window, "map", G_CALLBACK(OnFirstMap), nullptr);
}

}  // namespace toolkit
