#include "ui/Unit1.h"

#include "bridge/MapPage.h"
#include "bridge/Site.h"
#include "toolkit/Application.h"
#include "toolkit/Resources.h"
#include "toolkit/WindowPlacement.h"

#include <stdexcept>

TForm1* Form1 = nullptr;
std::string SoftName;
std::string SoftTitle;

using toolkit::Application;

std::string TextOf(TalvorenEdit* edit) { return gtk_editable_get_text(GTK_EDITABLE(edit)); }

void SetTextIfChanged(TalvorenEdit* edit, const std::string& text)
{
    // Straight into the box's buffer: typing rules (one line, at most 64 KiB)
    // must not change what the page or the program put there.
    if (TextOf(edit) != text)
        gtk_entry_buffer_set_text(gtk_entry_get_buffer(GTK_ENTRY(edit)), text.c_str(),
                                  static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()))));
}

namespace {

// ---- handler trampolines -------------------------------------------------
// The layout binds each event to a handler by name; these turn the C
// signal into the member call and keep every exception on our side.

TForm1* FormOf(gpointer anchor) { return static_cast<TForm1*>(g_object_get_data(G_OBJECT(anchor), "form")); }

template <void (TForm1::*Handler)(GObject*)>
void Slot(GObject* sender, gpointer anchor) noexcept
{
    Application.Guard([&] { (FormOf(anchor)->*Handler)(sender); });
}

void KeyPressSlot(GObject* sender, guint key, gpointer anchor) noexcept
{
    Application.Guard([&] {
        char32_t character = key;
        FormOf(anchor)->Edit_CityKeyPress(sender, character);
    });
}

void NewWindowSlot(GObject* sender, gboolean* cancel, gpointer anchor) noexcept
{
    Application.Guard([&] {
        bool flag = *cancel;
        FormOf(anchor)->WebBrowser1NewWindow2(sender, flag);
        *cancel = flag;
    });
}

GtkBuilderScope* HandlerScope()
{
    GtkBuilderScope* scope = gtk_builder_cscope_new();
    auto* cscope = GTK_BUILDER_CSCOPE(scope);
    gtk_builder_cscope_add_callback_symbols(
        cscope, "Button1Click", G_CALLBACK(Slot<&TForm1::Button1Click>), "Button2Click",
        G_CALLBACK(Slot<&TForm1::Button2Click>), "Button_LoadMapClick", G_CALLBACK(Slot<&TForm1::Button_LoadMapClick>),
        "WebBrowser1NewWindow2", G_CALLBACK(NewWindowSlot), "WebBrowser1DocumentComplete",
        G_CALLBACK(Slot<&TForm1::WebBrowser1DocumentComplete>), "Button_GetLLClick",
        G_CALLBACK(Slot<&TForm1::Button_GetLLClick>), "Timer1Timer", G_CALLBACK(Slot<&TForm1::Timer1Timer>),
        "Button_ChaClick", G_CALLBACK(Slot<&TForm1::Button_ChaClick>), "Edit_CityKeyPress", G_CALLBACK(KeyPressSlot),
        "Button4Click", G_CALLBACK(Slot<&TForm1::Button4Click>), nullptr);
    return scope;
}

template <typename T>
T* Control(GtkBuilder* builder, const char* name, GType type)
{
    GObject* object = gtk_builder_get_object(builder, name);
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, type))
        throw std::runtime_error(std::string("窗口布局中缺少控件 ") + name);
    return reinterpret_cast<T*>(object);
}

void LoadWindowStyle()
{
    static bool loaded = false;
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
    g_type_ensure(TALVOREN_TYPE_CONTROL);
    g_type_ensure(TALVOREN_TYPE_EDIT);
    g_type_ensure(TALVOREN_TYPE_TIMER);
    g_type_ensure(TALVOREN_TYPE_WEB_BROWSER);
    LoadWindowStyle();

    auto anchor = toolkit::GObjectPtr<GObject>::Adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    g_object_set_data(anchor.get(), "form", this);
    builder_ = toolkit::GObjectPtr<GtkBuilder>::Adopt(gtk_builder_new());
    auto scope = toolkit::GObjectPtr<GtkBuilderScope>::Adopt(HandlerScope());
    gtk_builder_set_scope(builder_.get(), scope.get());
    gtk_builder_set_current_object(builder_.get(), anchor.get());
    GError* raw = nullptr;
    if (!gtk_builder_add_from_resource(builder_.get(), toolkit::ResourcePath("Unit1.ui").c_str(), &raw)) {
        toolkit::GErrorPtr error(raw);
        throw std::runtime_error(std::string("无法读取窗口布局：") + error->message);
    }
    GtkBuilder* b = builder_.get();
    window_ = Control<GtkWindow>(b, "Form1", GTK_TYPE_WINDOW);
    g_object_set_data_full(G_OBJECT(window_), "talvoren-anchor", g_object_ref(anchor.get()), g_object_unref);

    StatusBar1 = Control<TalvorenControl>(b, "StatusBar1", TALVOREN_TYPE_CONTROL);
    PageControl1 = Control<GtkNotebook>(b, "PageControl1", GTK_TYPE_NOTEBOOK);
    TabSheet1 = Control<TalvorenControl>(b, "TabSheet1", TALVOREN_TYPE_CONTROL);
    TabSheet2 = Control<TalvorenControl>(b, "TabSheet2", TALVOREN_TYPE_CONTROL);
    Label1 = Control<GtkLabel>(b, "Label1", GTK_TYPE_LABEL);
    GroupBox1 = Control<TalvorenControl>(b, "GroupBox1", TALVOREN_TYPE_CONTROL);
    WebBrowser1 = Control<TalvorenWebBrowser>(b, "WebBrowser1", TALVOREN_TYPE_WEB_BROWSER);
    Panel1 = Control<TalvorenControl>(b, "Panel1", TALVOREN_TYPE_CONTROL);
    Button2 = Control<GtkButton>(b, "Button2", GTK_TYPE_BUTTON);
    Button1 = Control<GtkButton>(b, "Button1", GTK_TYPE_BUTTON);
    Edit_SoftVer = Control<TalvorenEdit>(b, "Edit_SoftVer", TALVOREN_TYPE_EDIT);
    GroupBox2 = Control<TalvorenControl>(b, "GroupBox2", TALVOREN_TYPE_CONTROL);
    Edit_citylng = Control<TalvorenEdit>(b, "Edit_citylng", TALVOREN_TYPE_EDIT);
    Edit_citylat = Control<TalvorenEdit>(b, "Edit_citylat", TALVOREN_TYPE_EDIT);
    Button_GetLL = Control<GtkButton>(b, "Button_GetLL", GTK_TYPE_BUTTON);
    Timer1 = Control<TalvorenTimer>(b, "Timer1", TALVOREN_TYPE_TIMER);
    Button4 = Control<GtkButton>(b, "Button4", GTK_TYPE_BUTTON);
    Edit_City = Control<TalvorenEdit>(b, "Edit_City", TALVOREN_TYPE_EDIT);
    Button_Cha = Control<GtkButton>(b, "Button_Cha", GTK_TYPE_BUTTON);
    Button_LoadMap = Control<GtkButton>(b, "Button_LoadMap", GTK_TYPE_BUTTON);
    Edit_copystr = Control<TalvorenEdit>(b, "Edit_copystr", TALVOREN_TYPE_EDIT);

    toolkit::InstallDialogKeys(window_);
    toolkit::CenterOnScreenWhenMapped(window_);
    Application.Guard([this] { FormCreate(nullptr); });
}

TForm1::~TForm1()
{
    if (readout_.cancellable) g_cancellable_cancel(readout_.cancellable.get());
    if (window_) {
        g_signal_handlers_disconnect_matched(window_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        gtk_window_destroy(window_);
    }
}

void TForm1::Close() { gtk_window_close(window_); }

// ---- handlers ------------------------------------------------------------

void TForm1::FormCreate(GObject*)
{
    SoftName = "Talvoren";
    SoftTitle = "Orvinta";
    gtk_window_set_title(Form1->Window(), (SoftTitle + TextOf(Edit_SoftVer)).c_str());
    gtk_notebook_set_tab_label_text(PageControl1, GTK_WIDGET(TabSheet1), SoftTitle.c_str());
    Browser().SetSilent(true);
}

void TForm1::Button1Click(GObject*) { Close(); }

void TForm1::Button2Click(GObject*)
{
    const std::string version = TextOf(Edit_SoftVer);
    const std::string address = bridge::UpdateAddressPrefix() + SoftName + version;
    auto context = toolkit::GObjectPtr<GdkAppLaunchContext>::Adopt(
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_))));
    // Asked once per press; neither waited for nor checked.
    g_app_info_launch_default_for_uri_async(
        address.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            toolkit::GErrorPtr ignored;
            GError* raw = nullptr;
            g_app_info_launch_default_for_uri_finish(result, &raw);
            ignored.reset(raw);
        },
        nullptr);
}

void TForm1::Button_LoadMapClick(GObject*)
{
    const std::string address = bridge::MapPageAddress();
    bridge::SetFallbackPage(WebBrowser1, address, bridge::ShippedMapPage());
    Browser().Navigate("about:blank");
    Browser().Navigate(address);
}

void TForm1::WebBrowser1NewWindow2(GObject*, bool& Cancel) { Cancel = true; }

void TForm1::WebBrowser1DocumentComplete(GObject*)
{
    bridge::FitPageBody(Browser(), [](std::exception_ptr error) {
        if (error) Application.HandleException(error);
    });
}

void TForm1::Button_GetLLClick(GObject*)
{
    const auto browser = Browser();
    if (readout_.cancellable) {
        // A page that has not answered yet gets no second question; one that
        // has been replaced since is not waited for.
        if (readout_.generation == browser.PageGeneration()) return;
        g_cancellable_cancel(readout_.cancellable.get());
    }
    readout_.cancellable = toolkit::GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
    readout_.generation = browser.PageGeneration();
    GCancellable* mine = readout_.cancellable.get();
    bridge::ReadCoordinates(browser, mine, [this, mine](bridge::CoordinateReadout readout) {
        // Cancelled: superseded by a readout of a newer page, or the window
        // is gone. (The call keeps `mine` alive until this returns.)
        if (g_cancellable_is_cancelled(mine)) return;
        readout_.cancellable.reset();
        // Every failure is silent: the boxes keep what they have.
        if (readout.stale || !readout.longitude.text) return;
        SetTextIfChanged(Edit_citylng, *readout.longitude.text);
        if (readout.latitude && readout.latitude->text) SetTextIfChanged(Edit_citylat, *readout.latitude->text);
    });
}

void TForm1::Timer1Timer(GObject*) { toolkit::Click(GTK_WIDGET(Button_GetLL)); }

void TForm1::Button_ChaClick(GObject*)
{
    const std::string placeName = TextOf(Edit_City);
    bridge::SubmitSearch(Browser(), placeName, [](std::exception_ptr error) {
        if (error) return Application.HandleException(error);
        Form1->FormCreate(nullptr);
    });
}

void TForm1::Edit_CityKeyPress(GObject*, char32_t&) { gtk_window_set_default_widget(window_, GTK_WIDGET(Button_Cha)); }

void TForm1::Button4Click(GObject*)
{
    const std::string text = TextOf(Edit_citylng) + "," + TextOf(Edit_citylat);
    auto* staging = GTK_EDITABLE(Edit_copystr);
    SetTextIfChanged(Edit_copystr, text);
    gtk_editable_select_region(staging, 0, -1);
    gtk_widget_activate_action(GTK_WIDGET(gtk_editable_get_delegate(staging)), "clipboard.copy", nullptr);
}
