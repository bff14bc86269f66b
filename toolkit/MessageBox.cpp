/*
 * Builds a one-button window from a layout and blocks the caller in a nested main loop until that
 * window is destroyed. The button and the owner's closing both destroy the box, and that ends the
 * loop. These links are made before the loop starts, since nothing after g_main_loop_run happens
 * until it quits.
 */
#include "toolkit/MessageBox.h"

#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/Resources.h"
#include "toolkit/WindowPlacement.h"

#include <memory>

namespace toolkit {

void ShowMessageBox(GtkWindow* owner, const MessageBoxContent& content)
{
    // The builder holds references to its objects, so `box` and `button` stay valid pointers until
    // this function returns, even after the window is destroyed.
    auto builder = GObjectPtr<GtkBuilder>::Adopt(gtk_builder_new_from_resource(ResourcePath("MessageBox.ui").c_str()));
    auto* box = GTK_WINDOW(gtk_builder_get_object(builder.get(), "box"));
    auto* button = GTK_BUTTON(gtk_builder_get_object(builder.get(), "button"));
    gtk_window_set_title(box, content.caption.c_str());
    gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(builder.get(), "text")), content.text.c_str());
    gtk_button_set_label(button, content.button.c_str());
    gtk_image_set_from_icon_name(GTK_IMAGE(gtk_builder_get_object(builder.get(), "icon")), content.iconName);
    // Its loop must not outlive the window it belongs to.
    const gulong ownerGone = owner ? WhenClosed(owner, [box] { gtk_window_destroy(box); }) : 0;
    if (owner) gtk_window_set_transient_for(box, owner);
    CenterOnScreenWhenMapped(box);

    auto loop = std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)>(g_main_loop_new(nullptr, FALSE),
                                                                          g_main_loop_unref);
    // Swapped, so gtk_window_destroy gets the box and not the button that was clicked.
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_window_destroy), box);
    toolkit::QuitWhenClosed(box, loop.get());
    gtk_window_present(box);
    gtk_widget_grab_focus(GTK_WIDGET(button));
    g_main_loop_run(loop.get());
    // The callback holds `box` as a bare pointer, so it is dropped before the builder lets go of
    // the box. Without an owner the id is 0.
    ForgetWhenClosed(ownerGone);
}

}  // namespace toolkit
