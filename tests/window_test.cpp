// The main window as it is built: places and sizes, captions, start-up
// values, the timer, the error handler, the style registry, the last-resort
// path and the single-instance guard.
#include "BuildConfig.h"
#include "Desktop.h"
#include "FormFixture.h"
#include "Layout.h"
#include "MessageBoxes.h"
#include "app/InstanceGuard.h"
#include "app/LastResort.h"
#include "toolkit/Styles.h"

#include "X11.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

using namespace testing_support;
using toolkit::Application;

namespace {

// The window's content widget, without any title bar. Placements that name no parent are measured
// from its top left corner.
GtkWidget* ClientArea() { return gtk_window_get_child(Form1->Window()); }

// The widget the layout names `id`, below `root`.
GtkWidget* FindById(GtkWidget* root, const char* id)
{
    // Depth first, testing the node itself before its children, so the first match in tree order
    // wins. Widgets that were not built from the layout can have a null id, which g_strcmp0
    // accepts.
    if (GTK_IS_BUILDABLE(root) && g_strcmp0(gtk_buildable_get_buildable_id(GTK_BUILDABLE(root)), id) == 0) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = FindById(child, id)) return found;
    return nullptr;
}

graphene_rect_t BoundsIn(GtkWidget* widget, GtkWidget* parent)
{
    graphene_rect_t bounds;
    // Fails when the two widgets share no coordinate space, for example when they are in different
    // windows. GTK then sets a zero rectangle, so the caller's own comparisons still run on
    // defined values.
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, parent, &bounds));
    return bounds;
}

class WindowTest : public FormFixture {};

TEST_F(WindowTest, EveryControlSitsWhereTheLayoutPutsIt)
{
    for (const auto& p : kPlacements) {
        SCOPED_TRACE(p.control);
        GtkWidget* widget = FindById(GTK_WIDGET(Form1->Window()), p.control);
        // An empty parent name selects the client area; any other name is looked up from the
        // window down.
        GtkWidget* parent = *p.parent ? FindById(GTK_WIDGET(Form1->Window()), p.parent) : ClientArea();
        // A missing widget ends the whole test here, because the measurements below need both
        // pointers.
        ASSERT_TRUE(widget && parent);
        const graphene_rect_t r = BoundsIn(widget, parent);
        // One pixel either way is allowed for rounding: a control laid out at 10 passes from 9 to
        // 11. The container sizes after the loop must match exactly.
        EXPECT_NEAR(r.origin.x, p.left, 1);
        EXPECT_NEAR(r.origin.y, p.top, 1);
        EXPECT_NEAR(r.size.width, p.width, 1);
        EXPECT_NEAR(r.size.height, p.height, 1);
    }
    EXPECT_EQ(gtk_widget_get_width(ClientArea()), 699);
    EXPECT_EQ(gtk_widget_get_height(ClientArea()), 666);
    EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(Form1->TabSheet1)), 691);
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(Form1->TabSheet1)), 577);

    // Panel1 comes later than the page control, so it covers its lowest rows.
    GtkWidget* sibling = GTK_WIDGET(Form1->PageControl1);
    while (sibling && sibling != GTK_WIDGET(Form1->Panel1)) sibling = gtk_widget_get_next_sibling(sibling);
    // The walk ends at null if Panel1 comes before the page control or under another parent, and
    // the comparison then fails.
    EXPECT_EQ(sibling, GTK_WIDGET(Form1->Panel1));

    // The About label keeps its width and grows downwards with its text.
    gtk_notebook_set_current_page(Form1->PageControl1, 1);
    // A notebook maps only its current page, so the second page gets its real allocation only
    // after the switch and some turns of the main loop.
    Pump(std::chrono::milliseconds(100));
    const graphene_rect_t label = BoundsIn(GTK_WIDGET(Form1->Label1), GTK_WIDGET(Form1->TabSheet2));
    EXPECT_NEAR(label.origin.x, 280, 1);
    EXPECT_NEAR(label.origin.y, 248, 1);
    EXPECT_NEAR(label.size.width, 112, 1);
    EXPECT_GE(label.size.height, 16);
}

TEST_F(WindowTest, CaptionsTextsAndVisibilityAreTheLayouts)
{
    // Adjacent literals are joined by the compiler, so the version follows the name with no space
    // between them.
    EXPECT_STREQ(gtk_window_get_title(Form1->Window()), "Orvinta" TALVOREN_VERSION);
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(Form1->PageControl1, GTK_WIDGET(Form1->TabSheet1)), "Orvinta");
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(Form1->PageControl1, GTK_WIDGET(Form1->TabSheet2)), "关于");
    EXPECT_EQ(gtk_notebook_get_current_page(Form1->PageControl1), 0);
    const std::pair<GtkButton*, const char*> buttons[] = {
        {Form1->Button4, "复制经纬度坐标"}, {Form1->Button_Cha, "查询"}, {Form1->Button_LoadMap, "打开地图"},
        {Form1->Button2, "软件更新"},       {Form1->Button1, "退出"},   {Form1->Button_GetLL, "Button_GetLL"},
    };
    for (auto [button, caption] : buttons) EXPECT_STREQ(gtk_button_get_label(button), caption);
    gchar* caption = nullptr;
    // g_object_get hands over a copy of the string, which is why it is freed after the comparison.
    g_object_get(Form1->GroupBox2, "caption", &caption, nullptr);
    EXPECT_STREQ(caption, "坐标信息");
    g_free(caption);
    EXPECT_STREQ(gtk_label_get_text(Form1->Label1), TALVOREN_WEB_HOST);
    EXPECT_EQ(Text(Form1->Edit_SoftVer), TALVOREN_VERSION);
    for (auto* edit : {Form1->Edit_citylng, Form1->Edit_citylat, Form1->Edit_City, Form1->Edit_copystr})
        EXPECT_EQ(Text(edit), "");

    // Mapped means actually on screen, so this also holds for a widget hidden through one of its
    // ancestors.
    for (GtkWidget* hidden : {GTK_WIDGET(Form1->Button_GetLL), GTK_WIDGET(Form1->Edit_copystr),
                              GTK_WIDGET(Form1->Edit_SoftVer)})
        EXPECT_FALSE(gtk_widget_get_mapped(hidden));
    EXPECT_FALSE(gtk_window_get_resizable(Form1->Window()));
    // Starts empty: no document, at most the blank page that starts its process.
    const char* shown = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(Form1->WebBrowser1));
    // The null test has to come first, since a string_view cannot be made from null. The message
    // is streamed only on failure, when the pointer is known not to be null.
    EXPECT_TRUE(!shown || std::string_view(shown) == "about:blank") << shown;
    EXPECT_FALSE(Form1->Browser().HasDocument());
}

TEST_F(WindowTest, TabWalksTheControlsInTheirOrder)
{
    // Fixes the starting point: the first entry expected below is the control one Tab after this
    // one.
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_citylng));
    std::vector<GtkWidget*> expected{GTK_WIDGET(Form1->Edit_citylat), GTK_WIDGET(Form1->Button4),
                                     GTK_WIDGET(Form1->Edit_City), GTK_WIDGET(Form1->Button_Cha),
                                     GTK_WIDGET(Form1->Button_LoadMap), GTK_WIDGET(Form1->Button2),
                                     GTK_WIDGET(Form1->Button1)};
    for (GtkWidget* next : expected) {
        // Moves the focus as the Tab key would, without needing a key event from the display
        // server.
        gtk_widget_child_focus(GTK_WIDGET(Form1->Window()), GTK_DIR_TAB_FORWARD);
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(Form1->Window()));
        // An entry gives the focus to its inner text widget, so a focus inside the expected
        // control counts as well.
        EXPECT_TRUE(focus == next || gtk_widget_is_ancestor(focus, next)) << G_OBJECT_TYPE_NAME(focus);
    }
}

TEST_F(WindowTest, FormCreateRunTwiceChangesNothing)
{
    // The handler already ran while the form was built. The second run must build the title
    // afresh, not append the version to a title that already has it.
    Form1->FormCreate(nullptr);
    EXPECT_STREQ(gtk_window_get_title(Form1->Window()), "Orvinta" TALVOREN_VERSION);
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(Form1->PageControl1, GTK_WIDGET(Form1->TabSheet1)), "Orvinta");
    EXPECT_EQ(SoftName, "Talvoren");
    EXPECT_EQ(SoftTitle, "Orvinta");
    EXPECT_TRUE(Form1->Browser().Silent());
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, CaptionFollowsTheVersionBox)
{
    // The title is made from what the box holds when FormCreate runs, not from the compiled-in
    // version: "Orvinta" and "2.5" give "Orvinta2.5".
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_SoftVer), "2.5");
    Form1->FormCreate(nullptr);
    EXPECT_STREQ(gtk_window_get_title(Form1->Window()), "Orvinta2.5");
}

TEST_F(WindowTest, OpensCentredOnTheScreen)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(Form1->Window()));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    // A window manager may place the window some time after it is shown, so the position is polled
    // for up to three seconds.
    ASSERT_TRUE(WaitUntil([&] {
        Window child;
        int x = 0, y = 0;
        // Translates the surface's own origin to root window coordinates, which stays right when a
        // window manager has put the window inside a frame.
        XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &x, &y,
                              &child);
        const int screenWidth = DisplayWidth(display, DefaultScreen(display));
        const int screenHeight = DisplayHeight(display, DefaultScreen(display));
        // On a 1280 by 1024 screen the expected corner is (1280 - 699) / 2 = 290 and (1024 - 666)
        // / 2 = 179, so x may be 289 to 291 and y 178 to 180.
        return std::abs(x - (screenWidth - 699) / 2) <= 1 && std::abs(y - (screenHeight - 666) / 2) <= 1;
    }, std::chrono::seconds(3)));
}

TEST_F(WindowTest, TimerTicksEverySecondFromCreation)
{
    // When each tick was dispatched, by the main loop's own clock, from which
    // the next is scheduled: a loaded machine makes ticks late, never early.
    // (The clock read in the handler also counts what ran before it in the
    // same loop iteration, and so can show two ticks less than 1 s apart.)
    std::vector<gint64> ticks;
    const gulong handler = g_signal_connect_swapped(
        Form1->Timer1, "timer", G_CALLBACK(+[](std::vector<gint64>* at) {
            // There is no current source if the signal was emitted outside a main loop dispatch;
            // the plain clock is used then.
            GSource* source = g_main_current_source();
            at->push_back(source ? g_source_get_time(source) : g_get_monotonic_time());
        }),
        &ticks);
    EXPECT_TRUE(WaitUntil([&] { return ticks.size() >= 3; }, std::chrono::seconds(10))) << ticks.size() << " ticks";
    // The handler holds a pointer to the local vector, so it must be gone before the test returns.
    g_signal_handler_disconnect(Form1->Timer1, handler);
    // The times are in microseconds, so the least gap is 1000 * 1000 = 1,000,000. Three ticks give
    // two gaps to check.
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 1000 * G_TIME_SPAN_MILLISECOND);
    guint interval = 0;
    g_object_get(Form1->Timer1, "interval", &interval, nullptr);
    EXPECT_EQ(interval, 1000u);
}

// ---- the global error handler --------------------------------------------

class ErrorBoxTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // Cleared after the base set-up so that no hook set there stays in place. With no hook,
        // HandleException goes on to ShowException.
        Application.OnException = nullptr;  // the real box
    }
};

TEST_F(ErrorBoxTest, AnEscapedErrorShowsAModalBoxAndTheProgramCarriesOn)
{
    MessageBoxWatcher watcher;
    // The box runs its own loop inside Guard, which returns only after the box has closed. The
    // watcher must therefore exist before this call, and its record is complete after it.
    Application.Guard([] { throw std::runtime_error("坏了"); });
    ASSERT_EQ(watcher.Seen().size(), 1u);
    const SeenBox& box = watcher.Seen().front();
    EXPECT_EQ(box.title, "xxxxxxxxxxx");
    // The last character, U+4E86, lies above "." (U+002E), so ErrorBoxText appends the full stop.
    EXPECT_EQ(box.text, "坏了.");
    EXPECT_EQ(box.buttons, std::vector<std::string>{"确定"});
    EXPECT_TRUE(box.modal);
    EXPECT_EQ(box.owner, Form1->Window());
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(Form1->Window())));
}

TEST_F(ErrorBoxTest, TheSilentKindShowsNothing)
{
    MessageBoxWatcher watcher;
    // HandleException returns early for EAbort. The pump that follows gives a box that opened late
    // the chance to be seen.
    Application.Guard([] { throw toolkit::EAbort(); });
    Pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(watcher.Seen().empty());
}

TEST_F(ErrorBoxTest, AnErrorInAHandlerReachesTheBoxAndTheTimerGoesOnBehindIt)
{
    // The box stays open until the timer has ticked twice behind it.
    int ticks = 0;
    const gulong handler =
        g_signal_connect_swapped(Form1->Timer1, "timer", G_CALLBACK(+[](int* count) { ++*count; }), &ticks);
    // Without this limit a timer that stopped behind the box would keep it open for good. After
    // ten seconds the box closes anyway and the tick count below fails instead.
    const gint64 giveUp = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    MessageBoxWatcher watcher([&] { return ticks >= 2 || g_get_monotonic_time() > giveUp; });
    // A handler that raises: the search before any map is open. The click
    // returns once the box is closed.
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    g_signal_handler_disconnect(Form1->Timer1, handler);
    EXPECT_GE(ticks, 2);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].title, "xxxxxxxxxxx");
    EXPECT_FALSE(watcher.Seen()[0].text.empty());
}

// ---- styles and the last resort --------------------------------------------

TEST(Styles, NamesCompareWithoutCaseAndAMissingOneIsReported)
{
    EXPECT_TRUE(toolkit::TStyleManager::TrySetStyle("lUnA"));
    // The name comes back in its registered spelling, not in the one passed in.
    EXPECT_EQ(toolkit::TStyleManager::ActiveStyle(), "Luna");
    MessageBoxWatcher watcher;
    EXPECT_FALSE(toolkit::TStyleManager::TrySetStyle("Aqua"));
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].text, "Style 'Aqua' not found");
    EXPECT_EQ(watcher.Seen()[0].buttons.size(), 1u);
    EXPECT_EQ(toolkit::TStyleManager::ActiveStyle(), "Luna");  // the look stays as it was
}

TEST(LastResort, AnErrorEscapingStartUpIsBoxedAndExitsWithOne)
{
    MessageBoxWatcher watcher;
    const int code = app::RunWithLastResort([] { throw std::runtime_error("no window"); });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].title, "Application Error");
    // rfind with position 0 tests only for a prefix. The module name that follows depends on the
    // program running the test, so it is not compared.
    EXPECT_EQ(watcher.Seen()[0].text.rfind("Exception std::runtime_error in module ", 0), 0u) << watcher.Seen()[0].text;
    EXPECT_NE(watcher.Seen()[0].text.find(".\nno window."), std::string::npos);
    // An action that returns normally yields 0, which keeps it apart from the failure code.
    EXPECT_EQ(app::RunWithLastResort([] {}), 0);
}

// ---- the single-instance guard -------------------------------------------

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array. A fresh
        // directory for each test also keeps a guard still held by an earlier one from colliding.
        char pattern[] = "/tmp/talvoren-guard-XXXXXX";
        directory = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string directory;
};

TEST_F(GuardTest, OneHolderPerNameAndNoSymbolicLinks)
{
    EXPECT_EQ(app::AcquireInstanceGuard(directory, "xxxxxxxxxxx"), app::GuardResult::Acquired);
    // The second attempt comes from the same process and must still be refused. A lock owned by
    // the process as a whole, as with fcntl record locks, would not achieve that by itself.
    EXPECT_EQ(app::AcquireInstanceGuard(directory, "xxxxxxxxxxx"), app::GuardResult::AlreadyRunning);
    struct stat info{};
    ASSERT_EQ(stat((directory + "/xxxxxxxxxxx").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted under the name is not followed, so it cannot point the
    // guard at another file.
    const std::string target = directory + "/elsewhere";
    // The link dangles on purpose: had the guard followed it and created the file, the target
    // would exist afterwards.
    ASSERT_EQ(symlink(target.c_str(), (directory + "/linked").c_str()), 0);
    EXPECT_EQ(app::AcquireInstanceGuard(directory, "linked"), app::GuardResult::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(app::AcquireInstanceGuard(directory + "/missing", "xxxxxxxxxxx"), app::GuardResult::Unavailable);
}

TEST_F(GuardTest, TheGuardIsNotInheritedByChildProcesses)
{
    ASSERT_EQ(app::AcquireInstanceGuard(directory, "xxxxxxxxxxx"), app::GuardResult::Acquired);
    const std::string path = directory + "/xxxxxxxxxxx";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // Each entry is a link to what the descriptor has open. An entry that cannot be read gives
        // an empty path, which does not match and is skipped.
        if (std::filesystem::read_symlink(entry.path(), ec) != path) continue;
        const int fd = std::stoi(entry.path().filename().string());
        // Close-on-exec makes the kernel close the descriptor when a child starts another program,
        // so that program cannot keep the guard held after this process ends.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        return;
    }
    // Reached only when no open descriptor matched, so the test cannot pass without having checked
    // the flag.
    ADD_FAILURE() << "guard descriptor not found";
}

}  // namespace
