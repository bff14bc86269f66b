#include "toolkit/Application.h"

#include "toolkit/GObjectPtr.h"
#include "toolkit/MessageBox.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace toolkit {

TApplication Application;

namespace {

// Walks a nested chain inward; `found` keeps the innermost non-empty text.
void InnermostMessage(std::exception_ptr error, std::string& found)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (*e.what()) found = e.what();
        if (auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr())
            InnermostMessage(nested->nested_ptr(), found);
    } catch (...) {
        if (found.empty()) found = "未知错误";
    }
}

}  // namespace

bool IsSilent(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string ExecutableName()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("talvoren") : path.filename().string();
}

std::string ExceptionMessage(std::exception_ptr error)
{
    std::string message;
    InnermostMessage(error, message);
    return message;
}

std::string ErrorBoxText(const std::string& message)
{
    if (message.empty()) return message;
    const char* last = g_utf8_find_prev_char(message.c_str(), message.c_str() + message.size());
    const gunichar code = last ? g_utf8_get_char_validated(last, -1) : static_cast<gunichar>(-1);
    // Invalid UTF-8 at the end counts as a character above ".".
    return code > static_cast<gunichar>('.') ? message + "." : message;
}

TApplication::TApplication() : Title(ExecutableName()) {}

void TApplication::Initialize()
{
    if (!gtk_init_check()) throw std::runtime_error("无法连接到显示服务器");
}

namespace {

// Hands what we put on the clipboard to the desktop's clipboard manager,
// so it outlives the program; gives up after two seconds without one.
void HandOverClipboard()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkClipboard* clipboard = gdk_display_get_clipboard(display);
    if (!gdk_clipboard_is_local(clipboard)) return;
    // The reply may come after we stopped waiting: it owns its own flag.
    auto done = std::make_shared<bool>(false);
    gdk_clipboard_store_async(
        clipboard, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
            GError* raw = nullptr;
            if (!gdk_clipboard_store_finish(GDK_CLIPBOARD(source), result, &raw)) {
                GErrorPtr error(raw);
                g_debug("the clipboard was not handed over: %s", error->message);
            }
            **flag = true;
        },
        new std::shared_ptr<bool>(done));
    const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!*done && g_get_monotonic_time() < deadline)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
}

}  // namespace

gulong WhenClosed(GtkWindow* window, std::function<void()> then)
{
    // A destroyed window lives on while others hold references to it (a
    // builder does), so "destroy" may come late: leaving the list of
    // toplevels is what closed means.
    struct Watch {
        GtkWindow* window;
        std::function<void()> then;
    };
    GListModel* toplevels = gtk_window_get_toplevels();
    return g_signal_connect_data(
        toplevels, "items-changed", G_CALLBACK(+[](GListModel* list, guint, guint removed, guint, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            if (removed == 0) return;
            for (guint i = 0, n = g_list_model_get_n_items(list); i < n; ++i) {
                GObject* item = static_cast<GObject*>(g_list_model_get_item(list, i));
                g_object_unref(item);
                if (item == G_OBJECT(watch->window)) return;
            }
            // Once: the watch goes with the handler.
            auto then = std::move(watch->then);
            g_signal_handlers_disconnect_matched(list, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, watch);
            Application.Guard(then);
        }),
        new Watch{window, std::move(then)}, [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); },
        static_cast<GConnectFlags>(0));
}

void ForgetWhenClosed(gulong watch)
{
    GListModel* toplevels = gtk_window_get_toplevels();
    if (watch && g_signal_handler_is_connected(toplevels, watch)) g_signal_handler_disconnect(toplevels, watch);
}

void WhenIdle(std::function<void()> then)
{
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            Application.Guard(*static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(then)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void QuitWhenClosed(GtkWindow* window, GMainLoop* loop)
{
    WhenClosed(window, [loop = std::shared_ptr<GMainLoop>(g_main_loop_ref(loop), g_main_loop_unref)] {
        g_main_loop_quit(loop.get());
    });
}

void TApplication::Run()
{
    if (!mainWindow_) return;
    auto loop =
        std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)>(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    QuitWhenClosed(mainWindow_, loop.get());
    gtk_window_present(mainWindow_);
    g_main_loop_run(loop.get());
    mainWindow_ = nullptr;
    // No tick and no page reply of the form runs during the hand-over.
    if (auto destroy = std::exchange(destroyMainForm_, nullptr)) destroy();
    HandOverClipboard();
}

void TApplication::WatchMainWindow(GtkWindow* window)
{
    mainWindow_ = window;
    terminated_ = false;
    WhenClosed(window, [this] { terminated_ = true; });
}

GtkWindow* TApplication::ActiveWindow() const noexcept
{
    auto toplevels = GObjectPtr<GListModel>::Retain(gtk_window_get_toplevels());
    for (guint i = 0, n = g_list_model_get_n_items(toplevels.get()); i < n; ++i) {
        auto window = GObjectPtr<GtkWindow>::Adopt(GTK_WINDOW(g_list_model_get_item(toplevels.get(), i)));
        if (gtk_window_is_active(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get()))) return window.get();
    }
    return mainWindow_;
}

void TApplication::HandleException(std::exception_ptr error) noexcept
{
    try {
        if (OnException) {
            OnException(error);
            return;
        }
        // A box without the window it belongs to would keep the process alive.
        if (IsSilent(error) || terminated_) return;
        ShowException(ExceptionMessage(error));
    } catch (...) {
        // Nothing is left to report to; carry on.
    }
}

namespace {

// Texts that may wait behind an open box; more are dropped.
constexpr std::size_t kMostWaiting = 4;
// How long the text of a box just closed is not shown again, when it came
// again while the box was open (and since it last came).
constexpr gint64 kQuietAfterClose = 3 * G_USEC_PER_SEC;

}  // namespace

bool TApplication::AlreadyShown(const std::string& text) const
{
    if (boxOpen_ && text == boxText_) return true;
    for (const auto& w : waiting_)
        if (w == text) return true;
    return text == closedText_ && g_get_monotonic_time() - closedAt_ < kQuietAfterClose;
}

void TApplication::ShowException(const std::string& message) noexcept
{
    try {
        std::string text = ErrorBoxText(message);
        if (AlreadyShown(text)) {
            if (boxOpen_ && text == boxText_) boxRepeated_ = true;
            // Quiet for as long as it keeps coming.
            if (text == closedText_) closedAt_ = g_get_monotonic_time();
            g_debug("error not shown again: %s", text.c_str());
            return;
        }
        if (boxOpen_) {
            if (waiting_.size() < kMostWaiting)
                waiting_.push_back(std::move(text));
            else
                g_debug("error not shown, too many wait: %s", text.c_str());
            return;
        }
        // Boxes run their own loop: those that wait are shown from here,
        // one after another, never one inside another.
        boxOpen_ = true;
        while (true) {
            boxText_ = text;
            boxRepeated_ = false;
            ShowMessageBox(ActiveWindow(), {Title, text});
            // An error that came once more may be shown again at once.
            closedText_ = boxRepeated_ ? std::move(text) : std::string();
            closedAt_ = g_get_monotonic_time();
            if (waiting_.empty() || terminated_) break;
            text = std::move(waiting_.front());
            waiting_.pop_front();
        }
        waiting_.clear();
        boxOpen_ = false;
        boxText_.clear();
    } catch (...) {
        boxOpen_ = false;
    }
}

}  // namespace toolkit
