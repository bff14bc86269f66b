// Closing the window while the page still owes replies: nothing reaches
// the closed form, no box opens after the main window, and the process
// ends at once with code 0.
#include "FormFixture.h"
#include "Program.h"
#include "Pump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// After gtest: Xlib's macros would rename parts of it.
#include "X11.h"
#include <X11/Xatom.h>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPageVariable = "TALVOREN_CLOSE_TEST_PAGE";
constexpr const char* kScenarioVariable = "TALVOREN_CLOSE_TEST_SCENARIO";
#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' own work at exit (the leak check) takes seconds more.
constexpr gint64 kExitBound = 10 * G_USEC_PER_SEC;
#else
constexpr gint64 kExitBound = 3 * G_USEC_PER_SEC;
#endif

// Busy for 1.5 s right after loading, so the fitting and a search both wait
// for it; then both fail (a frame set has no BODY to fit, and there is no
// "cityName"), errors that would be shown in a box.
const char* const kSlowPage = R"html(<!doctype html><html><head><meta charset=utf-8><script>
addEventListener('load', () => setTimeout(() => { const t = Date.now(); while (Date.now() - t < 1500) {} }, 0));
</script></head><frameset cols="*"><frame src="about:blank"></frameset></html>)html";

// ---- the program's own run, in a process of its own ------------------------------

// Run by ClosingTheWindow.EndsTheProcessAtOnceAndShowsNothingAfterIt:
// main form, message loop, destruction and clipboard hand-over as the
// program has them, with real error boxes.
// Disabled: it runs only in the process the parent test starts.
TEST(CloseChild, DISABLED_RunsTheProgram)
{
    const char* page = std::getenv(kPageVariable);
    ASSERT_NE(page, nullptr) << "started by ClosingTheWindow only";
    static const std::string address = page;
    const std::string scenario = std::getenv(kScenarioVariable);
    toolkit::Application.CreateForm(Form1);
    auto close = [](gpointer) { Form1->Close(); };
    if (scenario == "replies") {
        // Copied first, so the hand-over waits for the clipboard manager.
        g_signal_connect(Form1->WebBrowser1, "document-complete", G_CALLBACK(+[](GObject*, gpointer close) {
                             toolkit::Click(GTK_WIDGET(Form1->Button4));
                             toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
                             g_timeout_add_once(300, reinterpret_cast<GSourceOnceFunc>(close), nullptr);
                         }),
                         reinterpret_cast<gpointer>(+close));
        g_idle_add_once([](gpointer) { Form1->Browser().Navigate(address); }, nullptr);
    } else {
        // The error box of a search before the map is open, and the main
        // window closed behind it.
        g_idle_add_once([](gpointer) { toolkit::Click(GTK_WIDGET(Form1->Button_Cha)); }, nullptr);
        g_timeout_add_once(1000, close, nullptr);
    }
    toolkit::Application.Run();
    EXPECT_EQ(Form1, nullptr);
}

// Map events of one process's windows, as X reports them to us.
class MapWatch {
public:
    MapWatch()
    {
        GdkDisplay* display = gdk_display_get_default();
        Display* x = gdk_x11_display_get_xdisplay(display);
        XWindowAttributes root;
        XGetWindowAttributes(x, DefaultRootWindow(x), &root);
        XSelectInput(x, DefaultRootWindow(x), root.your_event_mask | SubstructureNotifyMask);
        handler_ = g_signal_connect(display, "xevent", G_CALLBACK(OnEvent), this);
    }
    ~MapWatch() { g_signal_handler_disconnect(gdk_display_get_default(), handler_); }

    void Follow(GPid pid) { pid_ = pid; }
    bool MainShown() const { return main_ != None; }
    // Monotonic time at which the main window was destroyed, or 0.
    gint64 closedAt = 0;
    int shownAfterClose = 0;

private:
    static gboolean OnEvent(GdkDisplay* display, const XEvent* event, MapWatch* self)
    {
        if (event->type == MapNotify && self->Owns(display, event->xmap.window)) {
            if (self->main_ == None)
                self->main_ = event->xmap.window;
            else if (self->closedAt)
                ++self->shownAfterClose;
        } else if (event->type == DestroyNotify && event->xdestroywindow.window == self->main_ && !self->closedAt) {
            self->closedAt = g_get_monotonic_time();
        }
        return FALSE;
    }

    bool Owns(GdkDisplay* display, Window window) const
    {
        Display* x = gdk_x11_display_get_xdisplay(display);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        gdk_x11_display_error_trap_push(display);
        const bool read = XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False,
                                             XA_CARDINAL, &type, &format, &count, &after, &data) == Success;
        gdk_x11_display_error_trap_pop_ignored(display);
        const bool mine = read && data && count == 1 && *reinterpret_cast<long*>(data) == pid_;
        if (data) XFree(data);
        return mine;
    }

    GPid pid_ = 0;
    Window main_ = None;
    gulong handler_ = 0;
};

// A clipboard manager that never answers: the hand-over waits its full time.
class SilentClipboardManager {
public:
    SilentClipboardManager()
        : display_(gdk_x11_display_get_xdisplay(gdk_display_get_default())),
          window_(XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0))
    {
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD_MANAGER", False), window_, CurrentTime);
        XSync(display_, False);
    }
    ~SilentClipboardManager()
    {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }

private:
    Display* display_;
    Window window_;
};

TEST(ClosingTheWindow, EndsTheProcessAtOnceAndShowsNothingAfterIt)
{
    FixtureServer server;
    server.Page("/slow", kSlowPage);
    SilentClipboardManager manager;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const char* scenario : {"replies", "box"}) {
        SCOPED_TRACE(scenario);
        Session session;
        auto env = session.Environment();
        env.push_back(std::string(kPageVariable) + "=" + server.Url("/slow"));
        env.push_back(std::string(kScenarioVariable) + "=" + scenario);
        MapWatch watch;  // before the child can show anything
        Child child({self, "--gtest_also_run_disabled_tests", "--gtest_filter=CloseChild.DISABLED_RunsTheProgram"},
                    session.root.string(), env);
        watch.Follow(child.Pid());
        ASSERT_TRUE(WaitUntil([&] { return watch.closedAt || !child.Running(); }, 30s));
        ASSERT_TRUE(watch.MainShown());
        ASSERT_NE(watch.closedAt, 0) << "the program ended before its window closed";
        const auto left = std::chrono::microseconds(watch.closedAt + kExitBound - g_get_monotonic_time());
        EXPECT_TRUE(child.Exited(std::chrono::duration_cast<std::chrono::milliseconds>(left)))
            << "still running " << kExitBound / G_USEC_PER_SEC << " s after its window closed";
        EXPECT_EQ(child.ExitCode(), 0);
        EXPECT_EQ(watch.shownAfterClose, 0);
    }
}

// ---- in the test process ----------------------------------------------------------
// Last: once the page calls it cancels have come back, the UI process's
// script engine is torn down in a later idle, where UBSan takes WebKit's
// RTTI-less objects passing through libstdc++'s shared_ptr code for bad
// vptrs; the program ends before that idle runs.

class CloseTest : public FormFixture {};

TEST_F(CloseTest, RepliesOwedToAClosedFormReachNothing)
{
    server.Page("/slow", kSlowPage);
    Load(server.Url("/slow"));  // the fitting is on its way
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    Form1->Button_GetLLClick(nullptr);
    ASSERT_TRUE(Form1->ReadoutPending());
    TalvorenTimer* timer = Form1->Timer1;
    g_object_ref(timer);
    Form1->Close();
    gboolean ticking = TRUE;
    g_object_get(timer, "enabled", &ticking, nullptr);
    g_object_unref(timer);
    EXPECT_FALSE(ticking);
    // As the program does once its loop has ended.
    delete Form1;
    Form1 = nullptr;
    Pump(2500ms);  // the page answers after 1.5 s
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The view may outlive its form: a page call still owed holds it. A load
// that completes then must not call the form's handlers.
TEST_F(CloseTest, AViewThatOutlivesItsFormCallsNothingOfIt)
{
    server.Page("/late", "<!doctype html><title>late</title><body>late</body>");
    server.Hold("/late");
    auto view = toolkit::GObjectPtr<TalvorenWebBrowser>::Retain(Form1->WebBrowser1);
    auto timer = toolkit::GObjectPtr<TalvorenTimer>::Retain(Form1->Timer1);
    Form1->Browser().Navigate(server.Url("/late"));
    ASSERT_TRUE(WaitUntil([&] { return server.WasRequested("/late"); }, 5s));
    const TForm1* gone = Form1;
    delete Form1;
    Form1 = nullptr;
    for (GObject* object : {G_OBJECT(view.get()), G_OBJECT(timer.get())})
        EXPECT_EQ(g_signal_handler_find(object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, const_cast<TForm1*>(gone)), 0u)
            << G_OBJECT_TYPE_NAME(object) << " still calls the deleted form";
    server.Release("/late");
    EXPECT_TRUE(WaitUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view.get())); }, 10s));
    Pump(200ms);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
