// The view type: WebKit's signals turned into the window's two events, the
// silent answers, the menu, and the page process's start and end.
#include "bridge/WebBrowser.h"

#include "BuildConfig.h"
#include "bridge/AssetScheme.h"
#include "bridge/FallbackPage.h"
#include "bridge/MessagePage.h"
#include "bridge/ViewState.h"
#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// How new views draw; WebKit's default until the process chooses.
std::optional<WebKitHardwareAccelerationPolicy> accelerationPolicy;

// Longer than any page of ours takes to answer a call.
constexpr gint64 kStuckAfter = 3 * G_USEC_PER_SEC;

// A load asked for begins within milliseconds in a page process that
// answers. One not begun while the page has owed an answer this long, or
// not begun at all by kLoadBeginsWithin, is held back by a page stuck in a
// script: its process is ended and the load given to a fresh one. Looked
// at every kLoadWatchMs, the process is ended at most 2.75 s after the
// press, whenever the page's last calls were made.
constexpr gint64 kSilentFor = 3 * G_USEC_PER_SEC / 2;
constexpr gint64 kLoadBeginsWithin = 5 * G_USEC_PER_SEC / 2;
constexpr guint kLoadWatchMs = 250;

}  // namespace

struct _TalvorenWebBrowser {
    WebKitWebView parent_instance;
    bridge::ViewState* state;
};

G_DEFINE_FINAL_TYPE(TalvorenWebBrowser, talvoren_web_browser, WEBKIT_TYPE_WEB_VIEW)

enum { SIGNAL_DOCUMENT_COMPLETE, SIGNAL_NEW_WINDOW, N_SIGNALS };
static guint signals[N_SIGNALS];

bridge::ViewState& bridge::StateOf(gpointer view) { return *TALVOREN_WEB_BROWSER(view)->state; }

using bridge::StateOf;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    auto& state = StateOf(view);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_COMMITTED:
        ++state.generation;
        // The page process took the load: nothing holds it back.
        if (state.loadWatch) g_source_remove(std::exchange(state.loadWatch, 0));
        break;
    // A redirect is an answer; where it leads is not the fallback's address.
    case WEBKIT_LOAD_REDIRECTED: bridge::EndAnswerWait(view); break;
    case WEBKIT_LOAD_FINISHED:
        if (!std::exchange(state.preparing, false)) g_signal_emit(view, signals[SIGNAL_DOCUMENT_COMPLETE], 0);
        break;
    default: break;
    }
}

// What makes an answer one the view will not show (it would become a
// download, or leave the view as it was), or nullptr.
static const char* unshown_answer(WebKitResponsePolicyDecision* decision)
{
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const guint status = webkit_uri_response_get_status_code(response);
    if (status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_RESET_CONTENT) return "no content";
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return "a type it cannot show";
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    char* disposition = nullptr;
    const bool attachment = headers &&
                            soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                            g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment ? "an attachment" : nullptr;
}

static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer)
{
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        gboolean cancel = FALSE;
        g_signal_emit(view, signals[SIGNAL_NEW_WINDOW], 0, &cancel);
        if (cancel) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // What the view cannot show would become a download: none is wanted.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        const bool mainPage = webkit_response_policy_decision_is_main_frame_main_resource(response);
        // The host has begun to answer: its page is waited for.
        if (mainPage && bridge::AwaitsFirstAnswer(view, uri)) bridge::EndAnswerWait(view);
        const char* why = unshown_answer(response);
        if (!why) return FALSE;
        webkit_policy_decision_ignore(decision);
        // Left so, the view would stay blank: the map address gets the shipped page.
        if (mainPage && bridge::HasFallbackFor(view, uri)) {
            g_debug("%s answered with %s, which the view does not show: the shipped page is shown in its place", uri,
                    why);
            bridge::ShowFallbackSoon(view, uri);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

// The program has one window; whatever got past "new-window" gets none.
static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer)
{
    if (!StateOf(view).silent) return FALSE;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
    // Never let a page hold the user on it.
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
    default: break;
    }
    return TRUE;
}

static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer)
{
    if (!StateOf(view).silent) return FALSE;
    webkit_permission_request_deny(request);
    return TRUE;
}

static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer)
{
    if (!StateOf(view).silent) return FALSE;
    webkit_authentication_request_cancel(request);
    return TRUE;
}

static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer)
{
    if (!StateOf(view).silent) return FALSE;
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

// The menu offers only what helps on a map page, in the program's language:
// the editing commands, where WebKit would offer them. Nothing navigates
// (no Back or Reload, no link or image items, no inspector).
namespace {
struct EditItem {
    WebKitContextMenuAction action;
    const char* command;  // also the item's action name
    const char* label;
};
constexpr EditItem kEditItems[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_EDITING_COMMAND_CUT, "剪切"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_EDITING_COMMAND_COPY, "复制"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_EDITING_COMMAND_PASTE, "粘贴"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Delete", "删除"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_EDITING_COMMAND_SELECT_ALL, "全选"},
};
}  // namespace

static void on_edit_item(GSimpleAction* action, GVariant*, gpointer view)
{
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), g_action_get_name(G_ACTION(action)));
}

static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer)
{
    std::vector<const EditItem*> offered;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
        const auto action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data));
        for (const auto& edit : kEditItems)
            if (edit.action == action) offered.push_back(&edit);
    }
    webkit_context_menu_remove_all(menu);
    for (const EditItem* edit : offered) {
        auto action = toolkit::GObjectPtr<GSimpleAction>::Adopt(g_simple_action_new(edit->command, nullptr));
        g_signal_connect_object(action.get(), "activate", G_CALLBACK(on_edit_item), view, static_cast<GConnectFlags>(0));
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), edit->label,
                                                                                   nullptr));
    }
    return offered.empty();  // no menu at all
}

static gboolean when_silent(WebKitWebView* view) { return StateOf(view).silent; }
static gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer) { return when_silent(view); }
static gboolean on_notification(WebKitWebView* view, WebKitNotification*, gpointer) { return when_silent(view); }
static gboolean on_fullscreen(WebKitWebView* view, gpointer) { return when_silent(view); }

static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, char* failing_uri, GError* error, gpointer)
{
    if (bridge::AwaitsFirstAnswer(view, failing_uri)) bridge::EndAnswerWait(view);
    // A cancelled load or one a policy stopped is no failure to hide; an
    // HTTP error page is a load that worked.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR)
        return FALSE;
    if (bridge::HasFallbackFor(view, failing_uri)) {
        g_debug("%s cannot be loaded (%s): the shipped page is shown in its place", failing_uri, error->message);
        bridge::ShowFallback(view, failing_uri);
        return TRUE;
    }
    // In the program's language, not the engine's.
    g_debug("%s cannot be loaded: %s", failing_uri, error->message);
    const std::string page = bridge::MessagePage("无法打开此页面", "无法打开此页面，请按“打开地图”重新加载地图", failing_uri);
    webkit_web_view_load_alternate_html(view, page.c_str(), failing_uri, nullptr);
    return TRUE;
}

static void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    webkit_download_cancel(download);
}

static const char* termination_reason(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the program ended it";
    }
    return "for no reason given";
}

static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer)
{
    g_debug("the page's web process ended: %s", termination_reason(reason));
    auto& state = StateOf(view);
    ++state.generation;
    state.preparing = false;
    // Nothing was shown yet: the first load starts a process anew.
    if (!state.hasDocument) return;
    // Ended by the program itself, a new page is on its way. Not from
    // inside the signal: a load begun there goes to the dead process.
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        toolkit::WhenIdle([view = toolkit::GObjectPtr<WebKitWebView>::Retain(view)] {
            // As browsers show a crashed tab.
            webkit_web_view_load_html(
                view.get(), bridge::MessagePage("地图已停止", "地图已停止，请按“打开地图”重新加载").c_str(), nullptr);
        });
}

// The program keeps nothing on disk: a view given no session, or one that
// stores, gets an ephemeral session of its own instead. Construct-only
// properties a layout sets after a child element never reach the view
// (GtkBuilder constructs it at that element), so the layout cannot be
// trusted to have given one.
static GObject* talvoren_web_browser_constructor(GType type, guint count, GObjectConstructParam* params)
{
    for (guint i = 0; i < count; ++i) {
        if (g_strcmp0(params[i].pspec->name, "network-session") != 0) continue;
        auto* session = static_cast<WebKitNetworkSession*>(g_value_get_object(params[i].value));
        if (!session || !webkit_network_session_is_ephemeral(session))
            g_value_take_object(params[i].value, webkit_network_session_new_ephemeral());
    }
    return G_OBJECT_CLASS(talvoren_web_browser_parent_class)->constructor(type, count, params);
}

// The page process (with the network process) takes a few tenths of a
// second to start, and WebKit starts it at the first load. Once the window
// has painted its first frame and is idle, a blank page starts it, so
// "打开地图" finds it running. Nothing is shown or fetched, and the view
// still has no document.
static gboolean on_idle_after_first_paint(gpointer view) noexcept
{
    auto& state = StateOf(view);
    state.prepareSoon = 0;
    if (state.hasDocument) return G_SOURCE_REMOVE;
    g_debug("starting the page process before the first page is asked for");
    state.preparing = true;
    GdkRGBA background{};
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(view), &background);
    state.background = background;
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
    return G_SOURCE_REMOVE;
}

// After the window's first frame: starting a process competes for the
// processor with the window's own appearance.
static void on_first_paint(GdkFrameClock* clock, gpointer view)
{
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_first_paint), view);
    auto& state = StateOf(view);
    if (!state.hasDocument && !state.prepareSoon)
        state.prepareSoon = g_idle_add_full(G_PRIORITY_LOW, on_idle_after_first_paint, view, nullptr);
}

static void on_first_map(GtkWidget* view, gpointer)
{
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_map), nullptr);
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(view))
        g_signal_connect_object(clock, "after-paint", G_CALLBACK(on_first_paint), view, G_CONNECT_DEFAULT);
}

static void talvoren_web_browser_constructed(GObject* object)
{
    G_OBJECT_CLASS(talvoren_web_browser_parent_class)->constructed(object);
    auto* view = WEBKIT_WEB_VIEW(object);
    bridge::ServeAssets(webkit_web_view_get_context(view));

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent_with_application_details(settings, "Talvoren", TALVOREN_VERSION);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (accelerationPolicy) webkit_settings_set_hardware_acceleration_policy(settings, *accelerationPolicy);

    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
    g_signal_connect(view, "show-notification", G_CALLBACK(on_notification), nullptr);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_fullscreen), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    g_signal_connect(view, "map", G_CALLBACK(on_first_map), nullptr);
    if (WebKitNetworkSession* session = webkit_web_view_get_network_session(view))
        g_signal_connect_object(session, "download-started", G_CALLBACK(on_download_started), view,
                                static_cast<GConnectFlags>(0));
}

static void talvoren_web_browser_finalize(GObject* object)
{
    if (guint soon = std::exchange(StateOf(object).prepareSoon, 0)) g_source_remove(soon);
    if (guint watch = std::exchange(StateOf(object).loadWatch, 0)) g_source_remove(watch);
    bridge::EndAnswerWait(WEBKIT_WEB_VIEW(object));
    delete TALVOREN_WEB_BROWSER(object)->state;
    G_OBJECT_CLASS(talvoren_web_browser_parent_class)->finalize(object);
}

static void talvoren_web_browser_class_init(TalvorenWebBrowserClass* klass)
{
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->constructor = talvoren_web_browser_constructor;
    object_class->constructed = talvoren_web_browser_constructed;
    object_class->finalize = talvoren_web_browser_finalize;
    signals[SIGNAL_DOCUMENT_COMPLETE] = g_signal_new("document-complete", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                                     0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    signals[SIGNAL_NEW_WINDOW] = g_signal_new("new-window", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                              nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_POINTER);
}

static void talvoren_web_browser_init(TalvorenWebBrowser* self) { self->state = new bridge::ViewState(); }

// Starts loading `address`, with the fallback page's wait for an answer.
static void load(WebKitWebView* view, const std::string& address)
{
    bridge::EndAnswerWait(view);
    webkit_web_view_load_uri(view, address.c_str());
    bridge::AwaitFirstAnswer(view, address);
}

// The watch is removed with the view, so `data` is always alive here.
static gboolean on_load_watch(gpointer data) noexcept
{
    auto* view = WEBKIT_WEB_VIEW(data);
    auto& state = StateOf(view);
    const gint64 now = g_get_monotonic_time();
    const bool silent = state.pendingCalls > 0 && now - state.owingSince >= kSilentFor;
    const bool late = now - state.askedAt >= kLoadBeginsWithin;
    if (!silent && !late && webkit_web_view_get_is_web_process_responsive(view)) return G_SOURCE_CONTINUE;
    state.loadWatch = 0;
    g_debug("the page's web process has not begun to load %s after %.1f s (%s): it is ended and the load given to a "
            "fresh one",
            state.heldAddress.c_str(), static_cast<double>(now - state.askedAt) / G_USEC_PER_SEC,
            silent ? "the page owes the program an answer" : late ? "too long" : "it does not respond");
    webkit_web_view_terminate_web_process(view);
    load(view, state.heldAddress);
    return G_SOURCE_REMOVE;
}

namespace bridge {

void Browser::Navigate(const std::string& address) const
{
    if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
        throw EBrowserError("无法打开地址“" + address + "”");
    // A blank page still loading to start the page process stays marked as
    // such: its end (finished, or cancelled by this load) is not this page's.
    view_->state->hasDocument = true;
    auto* view = WEBKIT_WEB_VIEW(view_);
    if (auto background = std::exchange(view_->state->background, std::nullopt))
        webkit_web_view_set_background_color(view, &*background);
    // A page stuck in a script would hold every later load back: end its
    // process first, and the new page gets a fresh one.
    auto& state = *view_->state;
    const bool stuck = state.pendingCalls > 0 && g_get_monotonic_time() - state.owingSince > kStuckAfter;
    const bool ended = stuck || !webkit_web_view_get_is_web_process_responsive(view);
    if (ended) {
        g_debug("ending the page's web process before loading %s: %s", address.c_str(),
                stuck ? "a call has waited too long for it" : "it does not respond");
        webkit_web_view_terminate_web_process(view);
    }
    load(view, address);
    // A page that sticks only now holds the load back as well: it is
    // watched until the page process takes it. A fresh process needs no watch.
    if (ended) {
        if (state.loadWatch) g_source_remove(std::exchange(state.loadWatch, 0));
        return;
    }
    state.heldAddress = address;
    state.askedAt = g_get_monotonic_time();
    if (!state.loadWatch) state.loadWatch = g_timeout_add(kLoadWatchMs, on_load_watch, view_);
}

void Browser::SetSilent(bool silent) const { view_->state->silent = silent; }
bool Browser::Silent() const { return view_->state->silent; }
std::uint64_t Browser::PageGeneration() const { return view_->state->generation; }
bool Browser::HasDocument() const { return view_->state->hasDocument; }

void SetHardwareAccelerationPolicy(WebKitHardwareAccelerationPolicy policy) { accelerationPolicy = policy; }

}  // namespace bridge
