/*
 * Runs the main form: it loads the layout, ties its signals to TForm1's handlers and exchanges
 * requests and replies with a web page. A signal goes through a Slot's Call, under
 * Application.Guard, to a member handler. Handlers that ask the page something pass pageCalls_
 * along and wrap their callback in OnReply. That one cancellable is the shared stop switch:
 * closing the window or deleting the form cancels it, and later replies are dropped. The
 * constructor registers types before reading the layout, then binds the controls, and calls
 * FormCreate last.
 */
#include "ui/Unit1.h"

#include "bridge/FallbackPage.h"
#include "bridge/MapPage.h"
#include "bridge/Site.h"
#include "toolkit/Application.h"
#include "toolkit/HandlerScope.h"
#include "toolkit/PageControl.h"
#include "toolkit/Resources.h"
#include "toolkit/WindowPlacement.h"

#include <stdexcept>

// FormCreate reaches the window through this pointer while the constructor is still running, so it
// must be set by then.
TForm1* Form1 = nullptr;
// Both are empty until FormCreate runs. SoftName goes into the update address, SoftTitle into the
// window title and the first tab.
std::string SoftName;
std::string SoftTitle;

using toolkit::Application;

std::string TextOf(TalvorenEdit* edit) { return std::string(toolkit::EditValue(edit)); }

// Equal text is left alone, because setting it would delete and reinsert the content and disturb
// the cursor and selection. The buffer counts characters, not bytes: "北京" is 6 bytes but is passed
// as 2. The text must be valid UTF-8.
void SetTextIfChanged(TalvorenEdit* edit, const std::string& text)
{
    // Straight into the box's buffer: typing rules (one line, at most 64 KiB)
    // must not change what the page or the program put there.
    if (toolkit::EditValue(edit) != text)
        gtk_entry_buffer_set_text(gtk_entry_get_buffer(GTK_ENTRY(edit)), text.c_str(),
                                  static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()))));
}

namespace {

// ---- handler trampolines -------------------------------------------------
// The layout binds each event to a handler by name; these turn the C
// signal into the member call on the form (the user data) and keep every
// exception on our side.

template <auto Handler>
struct Slot;

template <void (TForm1::*Handler)(GObject*)>
struct Slot<Handler> {
    // The handler's signature selects the Slot. G_CALLBACK erases the type, so the parameters of
    // Call must match what the signal really sends, with the form last. It is noexcept because an
    // exception must not unwind through GTK's C frames.
    static void Call(GObject* sender, gpointer form) noexcept
    {
        Application.Guard([&] { (static_cast<TForm1*>(form)->*Handler)(sender); });
    }
};

// "key-press": the character typed.
template <void (TForm1::*Handler)(GObject*, char32_t&)>
struct Slot<Handler> {
    // The handler gets a reference to a local copy; a change it makes to the character goes no
    // further.
    static void Call(GObject* sender, guint key, gpointer form) noexcept
    {
        Application.Guard([&] {
            char32_t character = key;
            (static_cast<TForm1*>(form)->*Handler)(sender, character);
        });
    }
};

// "new-window": the handler may let the window open.
template <void (TForm1::*Handler)(GObject*, bool&)>
struct Slot<Handler> {
    // The gboolean is copied into a bool and back, as the two differ in size. If the handler
    // throws, the write back is skipped and *cancel keeps the value it came with.
    static void Call(GObject* sender, gboolean* cancel, gpointer form) noexcept
    {
        Application.Guard([&] {
            bool flag = *cancel;
            (static_cast<TForm1*>(form)->*Handler)(sender, flag);
            *cancel = flag;
        });
    }
};

// The member's name is also the string looked up from the layout, so renaming a handler means
// renaming it in both places.
#define HANDLER(name) toolkit::Handler{#name, G_CALLBACK(Slot<&TForm1::name>::Call)}

// ---- controls -------------------------------------------------------------
// Each control is looked up by its member's name and checked against its
// member's type.

template <typename T>
GType TypeOf();
// A control of a new type needs its own line here: the general template is only declared, so a
// missing one fails at link time.
template <> GType TypeOf<GtkWindow>() { return GTK_TYPE_WINDOW; }
template <> GType TypeOf<GtkNotebook>() { return GTK_TYPE_NOTEBOOK; }
template <> GType TypeOf<GtkLabel>() { return GTK_TYPE_LABEL; }
template <> GType TypeOf<GtkButton>() { return GTK_TYPE_BUTTON; }
template <> GType TypeOf<TalvorenControl>() { return TALVOREN_TYPE_CONTROL; }
template <> GType TypeOf<TalvorenEdit>() { return TALVOREN_TYPE_EDIT; }
template <> GType TypeOf<TalvorenTimer>() { return TALVOREN_TYPE_TIMER; }
template <> GType TypeOf<TalvorenWebBrowser>() { return TALVOREN_TYPE_WEB_BROWSER; }

template <typename T>
void Bind(GtkBuilder* builder, const char* name, T*& control)
{
    GObject* object = gtk_builder_get_object(builder, name);
    // This check is what makes the reinterpret_cast below valid. An instance of a derived type
    // passes too. The pointer stored is borrowed from the builder.
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, TypeOf<T>()))
        throw std::runtime_error(std::string("窗口布局中缺少控件 ") + name);
    control = reinterpret_cast<T*>(object);
}

#define BIND(control) Bind(builder_.get(), #control, control)

// What a silent failure logs.
std::string FailureText(std::exception_ptr error) { return error ? toolkit::ExceptionMessage(error) : "no reason given"; }

void LoadWindowStyle()
{
    static bool loaded = false;
    // Yields the old value, so only the first form in the process adds the sheet. The display
    // keeps its own reference to the provider after the local one goes.
    if (std::exchange(loaded, true)) return;
    auto provider = toolkit::GObjectPtr<GtkCssProvider>::Adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_resource(provider.get(), toolkit::ResourcePath("Unit1.css").c_str());
    // Below the visual style: this sheet fixes sizes, the style paints.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
}

}  // namespace

TForm1::TForm1()
{
    // GtkBuilder looks types up by name, so the program's own types must be registered before the
    // layout mentions them.
    g_type_ensure(TALVOREN_TYPE_CONTROL);
    g_type_ensure(TALVOREN_TYPE_EDIT);
    g_type_ensure(TALVOREN_TYPE_TIMER);
    g_type_ensure(TALVOREN_TYPE_WEB_BROWSER);
    LoadWindowStyle();

    // Must list each handler the layout names; one left out makes the load below fail. The
    // closures hold `this` as a bare pointer, which is why the destructor disconnects them.
    auto scope = toolkit::NewHandlerScope(this, {
        HANDLER(Button1Click),
        HANDLER(Button2Click),
        HANDLER(Button_LoadMapClick),
        HANDLER(WebBrowser1NewWindow2),
        HANDLER(WebBrowser1DocumentComplete),
        HANDLER(Button_GetLLClick),
        HANDLER(Timer1Timer),
        HANDLER(Button_ChaClick),
        HANDLER(Edit_CityKeyPress),
        HANDLER(Button4Click),
    });
    builder_ = toolkit::GObjectPtr<GtkBuilder>::Adopt(gtk_builder_new());
    // Set before loading, since signal names are resolved while the layout is read.
    gtk_builder_set_scope(builder_.get(), scope.get());
    GError* raw = nullptr;
    if (!gtk_builder_add_from_resource(builder_.get(), toolkit::ResourcePath("Unit1.ui").c_str(), &raw)) {
        // Takes over the error; the exception copies the message before this owner frees it.
        toolkit::GErrorPtr error(raw);
        throw std::runtime_error(std::string("无法读取窗口布局：") + error->message);
    }
    // The layout calls the window Form1 while the member is window_, so the BIND macro does not
    // fit here.
    Bind(builder_.get(), "Form1", window_);
    BIND(StatusBar1);
    BIND(PageControl1);
    BIND(TabSheet1);
    BIND(TabSheet2);
    BIND(Label1);
    BIND(GroupBox1);
    BIND(WebBrowser1);
    BIND(Panel1);
    BIND(Button2);
    BIND(Button1);
    BIND(Edit_SoftVer);
    BIND(GroupBox2);
    BIND(Edit_citylng);
    BIND(Edit_citylat);
    BIND(Button_GetLL);
    BIND(Timer1);
    BIND(Button4);
    BIND(Edit_City);
    BIND(Button_Cha);
    BIND(Button_LoadMap);
    BIND(Edit_copystr);
    readout_.Watch(Browser());

    // Made before the close watch and FormCreate, because OnReply and the watch each copy this
    // reference. It is never reset: once cancelled, the form takes no more replies.
    pageCalls_ = toolkit::GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
    // Holds what it stops, not the form: the form may be deleted first.
    closedWatch_ = toolkit::WhenClosed(
        window_, [calls = pageCalls_, timer = toolkit::GObjectPtr<TalvorenTimer>::Retain(Timer1)] {
            StopWork(timer.get(), calls.get());
        });
    toolkit::InstallDialogKeys(window_);
    toolkit::CenterOnScreenWhenMapped(window_);
    toolkit::NamePages(PageControl1, "页面");
    // Comes last, as it needs the bound controls and gives the first tab a new caption after
    // NamePages has named them all.
    Application.Guard([this] { FormCreate(nullptr); });
}

TForm1::~TForm1()
{
    // Dropped first, so that destroying the window below does not run the close callback.
    toolkit::ForgetWhenClosed(closedWatch_);
    StopWork(Timer1, pageCalls_.get());
    // What the layout made may outlive the form (a page call still owed
    // holds the view): none of it may call the form once it has gone.
    GSList* objects = gtk_builder_get_objects(builder_.get());
    // Matches on the user data alone, so it removes the handlers bound to this form and leaves
    // those connected with other data.
    for (GSList* object = objects; object; object = object->next)
        g_signal_handlers_disconnect_matched(object->data, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    // Frees only the list's cells; the objects still belong to the builder.
    g_slist_free(objects);
    // GTK itself holds a reference to a toplevel window, so releasing the builder would not make
    // it go away.
    if (window_) gtk_window_destroy(window_);
}

// Sends a close request, as the title bar's button does; the form object is not deleted here.
void TForm1::Close() { gtk_window_close(window_); }

// Works without a form, because the close callback may run when there is none. It can run twice,
// on closing and again in the destructor, and the second run changes nothing.
void TForm1::StopWork(TalvorenTimer* timer, GCancellable* pageCalls) noexcept
{
    g_object_set(timer, "enabled", FALSE, nullptr);
    g_cancellable_cancel(pageCalls);
}

// A reply to one of this form's page calls runs `handler` with the form it
// belongs to, unless the form has cancelled its calls since.
template <typename Handler>
auto TForm1::OnReply(Handler handler)
{
    // `form` is a bare pointer, while `calls` is a counted reference that outlives the form. The
    // destructor cancels before the form is gone, so the check must come before any use of `form`.
    // The argument pack lets one wrapper serve replies of different types; errors arriving after
    // cancellation are dropped as well.
    return [form = this, calls = pageCalls_, handler](auto&&... reply) {
        if (!g_cancellable_is_cancelled(calls.get())) handler(*form, std::forward<decltype(reply)>(reply)...);
    };
}

// ---- handlers ------------------------------------------------------------

void TForm1::FormCreate(GObject*)
{
    // Runs at start and again after each successful search, so whatever is added here must bear
    // repeating.
    SoftName = "Talvoren";
    SoftTitle = "Orvinta";
    // Joined with no space: a version box holding "1.0" gives "Orvinta1.0". The tab below gets the
    // title without the version.
    gtk_window_set_title(Form1->Window(), (SoftTitle + TextOf(Edit_SoftVer)).c_str());
    toolkit::SetPageCaption(PageControl1, GTK_WIDGET(TabSheet1), SoftTitle.c_str());
    Browser().SetSilent(true);
}

void TForm1::Button1Click(GObject*) { Close(); }

void TForm1::Button2Click(GObject*)
{
    const std::string version = TextOf(Edit_SoftVer);
    const std::string address = bridge::UpdateAddressPrefix() + SoftName + version;
    auto context = toolkit::GObjectPtr<GdkAppLaunchContext>::Adopt(
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_))));
    // Asked once per press; not waited for, and a failure only logged.
    g_app_info_launch_default_for_uri_async(
        address.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
        [](GObject*, GAsyncResult* result, gpointer address) {
            // Owns the copy made by g_strdup, on success and failure alike; the local `address` is
            // gone by the time this runs. The callback takes no form pointer, so it needs no
            // OnReply.
            toolkit::GCharPtr asked(static_cast<char*>(address));
            GError* raw = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &raw)) return;
            toolkit::GErrorPtr error(raw);
            g_debug("the update page %s was not opened: %s", asked.get(), error->message);
        },
        g_strdup(address.c_str()));
}

void TForm1::Button_LoadMapClick(GObject*)
{
    const std::string address = bridge::MapPageAddress();
    // Registered before navigating, so that it is in place when the load of this address begins.
    bridge::SetFallbackPage(WebBrowser1, address, bridge::ShippedMapPage());
    Browser().Navigate("about:blank");
    Browser().Navigate(address);
}

// Slot copies this back into the signal's argument, so the page's request for a window is refused.
void TForm1::WebBrowser1NewWindow2(GObject*, bool& Cancel) { Cancel = true; }

void TForm1::WebBrowser1DocumentComplete(GObject*)
{
    bridge::FitPageBody(Browser(), pageCalls_.get(), OnReply([](TForm1&, std::exception_ptr error) {
        if (error) Application.HandleException(error);
    }));
}

void TForm1::Button_GetLLClick(GObject*)
{
    readout_.Read(Browser(), pageCalls_.get(), OnReply([](TForm1& form, bridge::CoordinateReadout readout) {
        // Every failure is silent: the boxes keep what they have.
        if (!readout.longitude.text) {
            g_debug("readout failed: %s", FailureText(readout.longitude.error).c_str());
            return;
        }
        // The coordinates are handled apart. A failed longitude has already returned, leaving both
        // boxes alone; a failed latitude leaves the new longitude beside the old latitude. A
        // latitude that is absent altogether is passed over without a log line.
        SetTextIfChanged(form.Edit_citylng, *readout.longitude.text);
        if (readout.latitude && readout.latitude->text)
            SetTextIfChanged(form.Edit_citylat, *readout.latitude->text);
        else if (readout.latitude)
            g_debug("readout of the latitude failed: %s", FailureText(readout.latitude->error).c_str());
    }));
}

// Goes through the button, so a tick and a press take the same path.
void TForm1::Timer1Timer(GObject*) { toolkit::Click(GTK_WIDGET(Button_GetLL)); }

void TForm1::Button_ChaClick(GObject*)
{
    // Copied before the request, so typing during the search does not alter it.
    const std::string placeName = TextOf(Edit_City);
    bridge::SubmitSearch(Browser(), placeName, pageCalls_.get(), OnReply([](TForm1& form, std::exception_ptr error) {
        // A failed search stops here, without running FormCreate.
        if (error) return Application.HandleException(error);
        form.FormCreate(nullptr);
    }));
}

void TForm1::Edit_CityKeyPress(GObject*, char32_t&) { toolkit::SetDefaultButton(window_, GTK_WIDGET(Button_Cha)); }

void TForm1::Button4Click(GObject*)
{
    // Boxes holding 116.4 and 39.9 give "116.4,39.9"; two empty boxes give a lone comma.
    const std::string text = TextOf(Edit_citylng) + "," + TextOf(Edit_citylat);
    auto* staging = GTK_EDITABLE(Edit_copystr);
    SetTextIfChanged(Edit_copystr, text);
    // An end of -1 means up to the end of the text. The copy action takes the selection, so this
    // has to come before it.
    gtk_editable_select_region(staging, 0, -1);
    // The action belongs to the inner GtkText, the delegate. Lookup goes from a widget up through
    // its parents, so starting at the outer box would miss it.
    gtk_widget_activate_action(GTK_WIDGET(gtk_editable_get_delegate(staging)), "clipboard.copy", nullptr);
}
