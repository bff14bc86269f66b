// The floor: a GTK 4 window holding only a WebKitGTK view. It loads URL on
// the first click anywhere in the window, so it is driven exactly like the
// program. With --program-settings it draws as the program does (see
// app/RenderingPolicy); without, with WebKit's and GTK's defaults.
#include "app/RenderingPolicy.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

std::string url;
bool loaded = false;

void OnReleased(GtkGestureClick*, int, double, double, gpointer view)
{
    if (std::exchange(loaded, true)) return;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    bool programSettings = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--program-settings") == 0)
            programSettings = true;
        else
            url = argv[i];
    }
    if (url.empty()) return 2;
    if (programSettings) app::ApplyRenderingPolicy();
    gtk_init();

    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), programSettings ? "floor-program-settings" : "floor-default");
    gtk_window_set_default_size(GTK_WINDOW(window), 699, 666);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* view = webkit_web_view_new();
    if (programSettings)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         app::ChooseRenderingPolicy().acceleration);
    gtk_window_set_child(GTK_WINDOW(window), view);

    GtkGesture* click = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "released", G_CALLBACK(OnReleased), view);
    gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(click));

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    return 0;
}
