/*
 * A timer on the main loop looks through GTK's top-level windows for a mapped message box, records
 * its text and buttons, and clicks its button once the test allows it. Poll() handles at most one
 * box per tick and remembers it in open_ until Close(), so nothing is seen unless the main loop
 * keeps running.
 */
#include "MessageBoxes.h"

#include "toolkit/DialogKeys.h"
#include "toolkit/GObjectPtr.h"

namespace testing_support {

namespace {

// The box's own text and buttons, whatever title bar GTK adds around them.
void Collect(GtkWidget* widget, SeenBox& box, GtkWidget*& button)
{
    // Buttons are not descended into, so the title bar's own buttons leave no trace. With several
    // response buttons, the last one in tree order gets clicked.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_BUTTON(child) && gtk_widget_has_css_class(child, "response")) {
            box.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(child)));
            button = child;
        } else if (GTK_IS_LABEL(child) && gtk_widget_has_css_class(child, "message")) {
            box.text = gtk_label_get_text(GTK_LABEL(child));
        } else if (!GTK_IS_BUTTON(child)) {
            Collect(child, box, button);
        }
    }
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher(std::function<bool()> mayClose)
    : mayClose_(std::move(mayClose)), source_(g_timeout_add(20, Poll, this))
{
}

MessageBoxWatcher::~MessageBoxWatcher() { g_source_remove(source_); }

gboolean MessageBoxWatcher::Poll(gpointer data)
{
    auto* self = static_cast<MessageBoxWatcher*>(data);
    auto toplevels = toolkit::GObjectPtr<GListModel>::Retain(gtk_window_get_toplevels());
    for (guint i = 0; i < g_list_model_get_n_items(toplevels.get()); ++i) {
        // GTK owns the list, hence the Retain above, but get_item returns a new reference, which
        // has to be adopted or it would leak on each tick.
        auto window = toolkit::GObjectPtr<GtkWindow>::Adopt(GTK_WINDOW(g_list_model_get_item(toplevels.get(), i)));
        GtkWidget* widget = GTK_WIDGET(window.get());
        if (!gtk_widget_has_css_class(widget, "message-box") || !gtk_widget_get_mapped(widget)) continue;
        if (widget == self->open_) {
            // A box stays in open_ only when mayClose_ has refused it before, so the function is
            // known to be set here.
            if (self->mayClose_()) self->Close();
            break;
        }
        SeenBox box;
        box.title = gtk_window_get_title(window.get()) ? gtk_window_get_title(window.get()) : "";
        box.modal = gtk_window_get_modal(window.get());
        box.owner = gtk_window_get_transient_for(window.get());
        GtkWidget* button = nullptr;
        Collect(widget, box, button);
        self->seen_.push_back(box);
        self->open_ = widget;
        self->button_ = button;
        if (!self->mayClose_ || self->mayClose_()) self->Close();
        break;
    }
    return G_SOURCE_CONTINUE;
}

void MessageBoxWatcher::Close()
{
    if (button_) toolkit::Click(button_);
    open_ = button_ = nullptr;
}

}  // namespace testing_support
