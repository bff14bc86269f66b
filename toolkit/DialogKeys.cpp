#include "toolkit/DialogKeys.h"

#include "toolkit/Application.h"
#include "toolkit/EditBuffer.h"

namespace toolkit {

namespace {

constexpr GdkModifierType kDialogBlockers =
    static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK);

bool IsEnter(guint keyval) { return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter; }

struct WindowKeys {
    bool lastEnterPlain = false;  // modifiers of the Enter being handled
};

WindowKeys* KeysOf(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    return root ? static_cast<WindowKeys*>(g_object_get_data(G_OBJECT(root), "talvoren-dialog-keys")) : nullptr;
}

bool CanTakeFocus(GtkWidget* widget)
{
    return gtk_widget_get_mapped(widget) && gtk_widget_is_sensitive(widget) && gtk_widget_get_focusable(widget);
}

// The dialog-key step for Enter: clicks the default button if it may.
bool DispatchDefault(GtkWindow* window)
{
    GtkWidget* button = gtk_window_get_default_widget(window);
    if (!button || !CanTakeFocus(button)) return false;
    Click(button);
    return true;
}

bool IsInside(GtkWidget* widget, GType type)
{
    return widget && (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) || gtk_widget_get_ancestor(widget, type));
}

// Enter on anything but an edit box, a button or the embedded page.
gboolean OnWindowKeyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer)
{
    if (!IsEnter(keyval)) return FALSE;
    auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    auto* keys = static_cast<WindowKeys*>(g_object_get_data(G_OBJECT(window), "talvoren-dialog-keys"));
    keys->lastEnterPlain = (state & kDialogBlockers) == 0;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (IsInside(focus, GTK_TYPE_BUTTON) || IsInside(focus, GTK_TYPE_TEXT) || IsInside(focus, GTK_TYPE_ENTRY))
        return FALSE;
    if (focus && gtk_widget_get_ancestor(focus, g_type_from_name("WebKitWebView"))) return FALSE;
    if (G_TYPE_CHECK_INSTANCE_TYPE(focus, g_type_from_name("WebKitWebView"))) return FALSE;
    if (keys->lastEnterPlain) Application.Guard([&] { DispatchDefault(window); });
    // Never let GTK's own default activation decide instead.
    return TRUE;
}

}  // namespace

void InstallDialogKeys(GtkWindow* window)
{
    if (g_object_get_data(G_OBJECT(window), "talvoren-dialog-keys")) return;
    g_object_set_data_full(G_OBJECT(window), "talvoren-dialog-keys", new WindowKeys(),
                           [](gpointer keys) { delete static_cast<WindowKeys*>(keys); });
    GtkEventController* controller = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "key-pressed", G_CALLBACK(OnWindowKeyPressed), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

void Click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }

}  // namespace toolkit

// ---- TalvorenEdit ----------------------------------------------------------

struct _TalvorenEdit {
    GtkEntry parent_instance;
};

G_DEFINE_FINAL_TYPE(TalvorenEdit, talvoren_edit, GTK_TYPE_ENTRY)

enum { SIGNAL_KEY_PRESS, N_SIGNALS };
static guint signals[N_SIGNALS];

// Keys that produce a character, and Backspace; Enter comes via activate.
static gboolean talvoren_edit_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                          gpointer self)
{
    if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) return FALSE;
    guint32 character = 0;
    if (keyval == GDK_KEY_BackSpace)
        character = '\b';
    else if (!toolkit::IsEnter(keyval))
        character = gdk_keyval_to_unicode(keyval);
    if (character != 0) g_signal_emit(self, signals[SIGNAL_KEY_PRESS], 0, character);
    return FALSE;
}

static void talvoren_edit_activate(GtkEntry* entry, gpointer)
{
    auto* widget = GTK_WIDGET(entry);
    toolkit::WindowKeys* keys = toolkit::KeysOf(widget);
    bool handled = false;
    if (keys && keys->lastEnterPlain)
        toolkit::Application.Guard([&] { handled = toolkit::DispatchDefault(GTK_WINDOW(gtk_widget_get_root(widget))); });
    if (!handled) g_signal_emit(entry, signals[SIGNAL_KEY_PRESS], 0, static_cast<guint32>('\r'));
}

static void talvoren_edit_constructed(GObject* object);

static void talvoren_edit_class_init(TalvorenEditClass* klass)
{
    G_OBJECT_CLASS(klass)->constructed = talvoren_edit_constructed;
    signals[SIGNAL_KEY_PRESS] = g_signal_new("key-press", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                             nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_UINT);
}

// After construction: the entry's own "buffer" construct property would
// replace one set earlier.
static void talvoren_edit_constructed(GObject* object)
{
    G_OBJECT_CLASS(talvoren_edit_parent_class)->constructed(object);
    GtkEntryBuffer* buffer = talvoren_edit_buffer_new();
    gtk_entry_set_buffer(GTK_ENTRY(object), buffer);
    g_object_unref(buffer);
}

static void talvoren_edit_init(TalvorenEdit* self)
{
    GtkEventController* controller = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "key-pressed", G_CALLBACK(talvoren_edit_key_pressed), self);
    gtk_widget_add_controller(GTK_WIDGET(self), controller);
    g_signal_connect(self, "activate", G_CALLBACK(talvoren_edit_activate), nullptr);
}
