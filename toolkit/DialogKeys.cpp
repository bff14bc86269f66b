/*
 * Routes Enter to a window's default button and gives the edit box its per-character key signal.
 * The state lives in one WindowKeys attached to the window, which SetDefaultButton fills and both
 * Enter paths read through KeysOf. The window's capture handler runs first: it records whether
 * Enter came without modifiers, then clicks the button itself or lets the key go on to a focused
 * button, text field or web page. In an edit box the same key press later arrives as "activate",
 * which reads that record, tries the default button and raises "key-press" with '\r' when nothing
 * was clicked.
 */
#include "toolkit/DialogKeys.h"

#include "toolkit/Application.h"
#include "toolkit/EditBuffer.h"
#include "toolkit/GObjectPtr.h"

namespace toolkit {

namespace {

// Caps Lock, Num Lock and Super are left out, so they do not stop Enter from being plain: a state
// of GDK_LOCK_MASK alone gives 0 when masked with this.
constexpr GdkModifierType kDialogBlockers =
    static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK);

bool IsEnter(guint keyval) { return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter; }

// Owned by the window as object data and deleted with that data, so its address stays fixed while
// the weak pointer below is registered.
struct WindowKeys {
    bool lastEnterPlain = false;  // modifiers of the Enter being handled
    GtkWidget* defaultButton = nullptr;  // weak: cleared when it goes

    // The weak pointer has to be removed while the field still names the button. GObject keeps the
    // field's address and would otherwise write null there when the button goes, even after this
    // struct was deleted.
    void Forget()
    {
        if (defaultButton)
            g_object_remove_weak_pointer(G_OBJECT(defaultButton), reinterpret_cast<gpointer*>(&defaultButton));
        defaultButton = nullptr;
    }
    ~WindowKeys() { Forget(); }
};

// Null when the widget is in no window, or in a window on which InstallDialogKeys never ran. A
// window is its own root, so it can be passed directly.
WindowKeys* KeysOf(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    return root ? static_cast<WindowKeys*>(g_object_get_data(G_OBJECT(root), "talvoren-dialog-keys")) : nullptr;
}

bool CanTakeFocus(GtkWidget* widget)
{
    // Mapped, not merely visible: a button on a notebook page that is not showing fails here,
    // though it remains the default button.
    return gtk_widget_get_mapped(widget) && gtk_widget_is_sensitive(widget) && gtk_widget_get_focusable(widget);
}

// The dialog-key step for Enter: clicks the default button if it may.
bool DispatchDefault(GtkWindow* window)
{
    GtkWidget* button = DefaultButton(window);
    if (!button || !CanTakeFocus(button)) return false;
    Click(button);
    return true;
}

// The type counts on the widget or on a parent, since focus usually sits on an inner widget: the
// focus of a GtkEntry is the GtkText within it.
bool IsInside(GtkWidget* widget, GType type)
{
    return widget && (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) || gtk_widget_get_ancestor(widget, type));
}

// Enter on anything but an edit box, a button or the embedded page.
gboolean OnWindowKeyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer)
{
    if (!IsEnter(keyval)) return FALSE;
    auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    auto* keys = KeysOf(GTK_WIDGET(window));
    // Stored before any of the returns below, because "activate" carries no modifiers and
    // talvoren_edit_activate depends on this value from the same key press.
    keys->lastEnterPlain = (state & kDialogBlockers) == 0;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    // FALSE lets the key travel on to the focused widget. A GTK 4 check button is no GtkButton, so
    // Enter on one goes to the default button.
    if (IsInside(focus, GTK_TYPE_BUTTON) || IsInside(focus, GTK_TYPE_TEXT) || IsInside(focus, GTK_TYPE_ENTRY))
        return FALSE;
    // Looked up by name, so no WebKit header is needed; the name gives type 0, which matches no
    // widget, until WebKit has registered it.
    if (focus && gtk_widget_get_ancestor(focus, g_type_from_name("WebKitWebView"))) return FALSE;
    if (G_TYPE_CHECK_INSTANCE_TYPE(focus, g_type_from_name("WebKitWebView"))) return FALSE;
    // Enter with Shift, Ctrl or Alt clicks nothing here, yet is still consumed by the TRUE below.
    if (keys->lastEnterPlain) Application.Guard([&] { DispatchDefault(window); });
    // Never let GTK's own default activation decide instead.
    return TRUE;
}

}  // namespace

void InstallDialogKeys(GtkWindow* window)
{
    // A second call would replace the WindowKeys, losing the default button, and add a second
    // controller that handles Enter twice.
    if (g_object_get_data(G_OBJECT(window), "talvoren-dialog-keys")) return;
    // Attached before the controller exists, as OnWindowKeyPressed uses the result of KeysOf
    // without a null test.
    g_object_set_data_full(G_OBJECT(window), "talvoren-dialog-keys", new WindowKeys(),
                           [](gpointer keys) { delete static_cast<WindowKeys*>(keys); });
    GtkEventController* controller = gtk_event_controller_key_new();
    // Capture runs from the window down to the focused widget, so this handler sees Enter before
    // that widget does.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "key-pressed", G_CALLBACK(OnWindowKeyPressed), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

// `button` must be a live widget. Installing first guarantees that KeysOf finds the state; naming
// the current default again changes nothing and connects no second "map" handler.
void SetDefaultButton(GtkWindow* window, GtkWidget* button)
{
    InstallDialogKeys(window);
    WindowKeys* keys = KeysOf(GTK_WIDGET(window));
    if (keys->defaultButton == button) return;
    // The old button's "map" handler was connected with the window as its data, which is what
    // identifies it here. Any other handler on that button with the same data goes too.
    if (keys->defaultButton)
        g_signal_handlers_disconnect_matched(keys->defaultButton, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, window);
    keys->Forget();
    keys->defaultButton = button;
    g_object_add_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&keys->defaultButton));
    // GTK's default widget draws it as default; GTK drops it whenever the
    // button is hidden, so it is given back each time the button is shown.
    g_signal_connect_object(button, "map", G_CALLBACK(+[](GtkWidget* shown, GtkWindow* owner) {
                                // The comparison keeps a button that is no longer the default from
                                // claiming the window when it is shown.
                                if (DefaultButton(owner) == shown) gtk_window_set_default_widget(owner, shown);
                            }),
                            window, G_CONNECT_AFTER);
    gtk_window_set_default_widget(window, button);
}

// Also null once the button has been destroyed, through the weak pointer.
GtkWidget* DefaultButton(GtkWindow* window)
{
    WindowKeys* keys = KeysOf(GTK_WIDGET(window));
    return keys ? keys->defaultButton : nullptr;
}

// The handlers have run by the time this returns. Sensitivity is not tested here; DispatchDefault
// does that before it calls.
void Click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }

// The view owns nothing: use it or copy it before the text changes or the box goes.
std::string_view EditValue(TalvorenEdit* edit)
{
    GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(edit));
    if (!TALVOREN_IS_EDIT_BUFFER(buffer)) return gtk_entry_buffer_get_text(buffer);
    gsize bytes = 0;
    const char* text = talvoren_edit_buffer_get_value(TALVOREN_EDIT_BUFFER(buffer), &bytes);
    return {text, bytes};
}

}  // namespace toolkit

// ---- TalvorenEdit ----------------------------------------------------------

struct _TalvorenEdit {
    GtkEntry parent_instance;
    GtkIMContext* im;  // the text's input method, owned by it
};

G_DEFINE_FINAL_TYPE(TalvorenEdit, talvoren_edit, GTK_TYPE_ENTRY)

enum { SIGNAL_KEY_PRESS, N_SIGNALS };
static guint signals[N_SIGNALS];

// Backspace, unless an input method composition takes it; characters come
// from the input method's commit, Enter via activate.
static gboolean talvoren_edit_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                          gpointer data)
{
    auto* self = TALVOREN_EDIT(data);
    // Ctrl, Alt or Super with Backspace raises no signal, Shift does. Each path returns FALSE, so
    // the key still reaches the text and deletes there.
    if (keyval != GDK_KEY_BackSpace || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK))) return FALSE;
    char* preedit = nullptr;
    // With no input method `preedit` stays null, which counts as not composing.
    if (self->im) gtk_im_context_get_preedit_string(self->im, &preedit, nullptr, nullptr);
    const bool composing = preedit && *preedit;
    g_free(preedit);
    if (!composing) g_signal_emit(self, signals[SIGNAL_KEY_PRESS], 0, static_cast<guint32>('\b'));
    return FALSE;
}

// What typing produced, be it one key or a whole composition: a key press
// per character, as each character arrives in the box.
static void talvoren_edit_commit(GtkIMContext*, const char* text, gpointer self)
{
    // Steps by UTF-8 character, not by byte: "é" is the two bytes C3 A9 and gives one signal with
    // 0xE9.
    for (const char* p = text; p && *p; p = g_utf8_next_char(p))
        g_signal_emit(self, signals[SIGNAL_KEY_PRESS], 0, static_cast<guint32>(g_utf8_get_char(p)));
}

// The input method of the entry's text: the one its key controller feeds.
static GtkIMContext* input_method_of(GtkWidget* text)
{
    // The list and each item come with a reference of their own, hence Adopt. The input method
    // returned is borrowed and lives as long as the text keeps it.
    auto controllers = toolkit::GObjectPtr<GListModel>::Adopt(gtk_widget_observe_controllers(text));
    for (guint i = 0, n = g_list_model_get_n_items(controllers.get()); i < n; ++i) {
        auto controller = toolkit::GObjectPtr<GObject>::Adopt(G_OBJECT(g_list_model_get_item(controllers.get(), i)));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller.get()))
            if (GtkIMContext* im = gtk_event_controller_key_get_im_context(GTK_EVENT_CONTROLLER_KEY(controller.get())))
                return im;
    }
    return nullptr;
}

static void talvoren_edit_activate(GtkEntry* entry, gpointer)
{
    auto* widget = GTK_WIDGET(entry);
    toolkit::WindowKeys* keys = toolkit::KeysOf(widget);
    // Stays false without a default button or when that button cannot take the focus, and the box
    // then reports '\r'.
    bool handled = false;
    if (keys && keys->lastEnterPlain)
        toolkit::Application.Guard([&] { handled = toolkit::DispatchDefault(GTK_WINDOW(gtk_widget_get_root(widget))); });
    if (!handled) g_signal_emit(entry, signals[SIGNAL_KEY_PRESS], 0, static_cast<guint32>('\r'));
}

// Copying all the box shows of a text it shows only the beginning of
// copies the text whole.
static void talvoren_edit_copy(GtkText* text, gpointer self)
{
    GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(self));
    int start = 0, end = 0;
    const auto value = toolkit::EditValue(TALVOREN_EDIT(self));
    // Sizes are compared in bytes, the selection in characters. If the box shows 1000 of 5000
    // characters, selecting 0 to 1000 copies all 5000, while 0 to 999 falls through to GTK's own
    // copy.
    if (value.size() == gtk_entry_buffer_get_bytes(buffer) ||
        !gtk_editable_get_selection_bounds(GTK_EDITABLE(text), &start, &end) || start != 0 ||
        static_cast<guint>(end) != gtk_entry_buffer_get_length(buffer))
        return;
    const std::string whole(value);
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(text)), whole.c_str());
    // Otherwise GTK's own handler would run next and overwrite the clipboard with the shown part.
    g_signal_stop_emission_by_name(text, "copy-clipboard");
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
    // The entry holds its own reference, so the one from creation is given up.
    g_object_unref(buffer);
}

static void talvoren_edit_init(TalvorenEdit* self)
{
    GtkEventController* controller = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "key-pressed", G_CALLBACK(talvoren_edit_key_pressed), self);
    gtk_widget_add_controller(GTK_WIDGET(self), controller);
    g_signal_connect(self, "activate", G_CALLBACK(talvoren_edit_activate), nullptr);
    // The inner GtkText already exists here, made by GtkEntry's own init, which runs before this
    // one.
    if (GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(self))) {
        self->im = input_method_of(GTK_WIDGET(text));
        g_signal_connect_object(text, "copy-clipboard", G_CALLBACK(talvoren_edit_copy), self, G_CONNECT_DEFAULT);
    }
    // Connected after, so the text's own handler has inserted the characters before "key-press" is
    // raised for them.
    if (self->im) g_signal_connect_object(self->im, "commit", G_CALLBACK(talvoren_edit_commit), self, G_CONNECT_AFTER);
}
