// What the built program leaves on the clipboard when it ends: nothing
// without a clipboard manager (X11 selections die with their owner), the
// copied text when a manager takes it over on exit.
#include "Desktop.h"
#include "Pump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>

// After gtest: Xlib's macros would rename parts of it.
#include "X11.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowName = "^Orvinta1\\.0$";  // for xdotool
constexpr int kWindowWidth = 699, kWindowHeight = 666;

// Centres of the controls in window coordinates: TabSheet1's client area
// starts at (4, 27), GroupBox2 521 below it, Panel1 at (0, 606).
struct Point {
    int x, y;
};
constexpr Point kLongitude{4 + 107 + 48, 27 + 521 + 23 + 10};
constexpr Point kLatitude{4 + 209 + 48, 27 + 521 + 23 + 10};
constexpr Point kCopy{4 + 311 + 56, 27 + 521 + 20 + 12};
constexpr Point kExit{603 + 37, 606 + 10 + 12};

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

Window SelectionOwner(const char* selection)
{
    return XGetSelectionOwner(XDisplay(), XInternAtom(XDisplay(), selection, False));
}

// A child process, killed and reaped when it goes out of scope, however
// the test ends.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& directory)
        : state_(std::make_unique<State>())
    {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(directory.c_str(), args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                           &pid_, &error)) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
            g_error_free(error);
            state_->done = true;
            return;
        }
        watch_ = g_child_watch_add(pid_, [](GPid child, int status, gpointer data) {
            auto* s = static_cast<State*>(data);
            s->done = true;
            s->status = status;
            g_spawn_close_pid(child);
        }, state_.get());
    }
    ~Child()
    {
        if (state_->done) return;
        kill(pid_, SIGTERM);
        if (WaitUntil([&] { return state_->done; }, 5s)) return;
        kill(pid_, SIGKILL);
        if (!WaitUntil([&] { return state_->done; }, 10s)) g_source_remove(watch_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Exited(std::chrono::milliseconds timeout) const
    {
        return WaitUntil([&] { return state_->done; }, timeout);
    }
    bool Running() const { return !state_->done; }
    // The exit code; -1 when it ended by a signal or is still running.
    int ExitCode() const { return state_->done && WIFEXITED(state_->status) ? WEXITSTATUS(state_->status) : -1; }
    GPid Pid() const { return pid_; }

private:
    struct State {
        bool done = false;
        int status = 0;
    };
    std::unique_ptr<State> state_;
    GPid pid_ = 0;
    guint watch_ = 0;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The program in HOME and XDG directories of its own, so its instance
// guard is this test's alone.
class Program {
public:
    Program() : root_(MakeRoot()), child_(std::make_unique<Child>(std::vector<std::string>{TALVOREN_BINARY}, Environment(), root_.string())) {}
    ~Program()
    {
        child_.reset();  // ends it first: it lives in root_
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Child& Process() { return *child_; }

    // Waits for the window to be shown and centred; returns its id, or ""
    // when it never came.
    std::string AwaitWindow() const
    {
        std::string id;
        WaitUntil([&] {
            if (!child_->Running()) return true;
            std::string out;
            try {
                RunWhilePumping({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(child_->Pid()),
                                 "--name", kWindowName}, &out, 2000);
            } catch (const std::exception&) {
                return false;  // not yet; a window vanishing during the search ends it
            }
            const auto ids = Lines(out);
            if (!ids.empty()) id = ids.front();
            return !id.empty();
        }, 30s);
        if (id.empty()) return id;
        Display* display = XDisplay();
        const Window window = std::stoul(id);
        const int wantX = (DisplayWidth(display, DefaultScreen(display)) - kWindowWidth) / 2;
        const int wantY = (DisplayHeight(display, DefaultScreen(display)) - kWindowHeight) / 2;
        // Clicks before it is centred would land elsewhere.
        WaitUntil([&] {
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            return std::abs(x - wantX) <= 1 && std::abs(y - wantY) <= 1;
        }, 5s);
        Pump(200ms);
        return id;
    }

private:
    static fs::path MakeRoot()
    {
        char pattern[] = "/tmp/talvoren-clip-XXXXXX";
        fs::path root = mkdtemp(pattern);
        for (const char* sub : {"home", "runtime", "config", "data", "cache", "state"}) fs::create_directories(root / sub);
        chmod((root / "runtime").c_str(), 0700);
        return root;
    }
    std::vector<std::string> Environment() const
    {
        char** env = g_get_environ();
        const std::pair<const char*, const char*> dirs[] = {
            {"HOME", "home"},          {"XDG_RUNTIME_DIR", "runtime"}, {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},    {"XDG_STATE_HOME", "state"},
        };
        for (const auto& [name, dir] : dirs) env = g_environ_setenv(env, name, (root_ / dir).c_str(), TRUE);
        std::vector<std::string> out;
        for (char** e = env; *e; ++e) out.emplace_back(*e);
        g_strfreev(env);
        return out;
    }

    fs::path root_;
    std::unique_ptr<Child> child_;
};

// The test's own clipboard manager, owning CLIPBOARD_MANAGER while it lives.
class ClipboardManager {
public:
    ClipboardManager() : child_(Argv(), Environ(), "/") {}

    bool AwaitReady() const
    {
        return WaitUntil([&] { return !child_.Running() || SelectionOwner("CLIPBOARD_MANAGER") != None; }, 10s) &&
               child_.Running();
    }

private:
    // TALVOREN_CLIPBOARD_LOG=1 makes it log what is asked of it.
    static std::vector<std::string> Argv()
    {
        const char* log = std::getenv("TALVOREN_CLIPBOARD_LOG");
        if (log && *log) return {CLIPBOARD_MANAGER_BINARY, "-v"};
        return {CLIPBOARD_MANAGER_BINARY};
    }
    static std::vector<std::string> Environ()
    {
        std::vector<std::string> out;
        char** env = g_get_environ();
        for (char** e = env; *e; ++e) out.emplace_back(*e);
        g_strfreev(env);
        return out;
    }
    Child child_;
};

void ClickAt(const std::string& window, Point at)
{
    RunWhilePumping({"xdotool", "mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y), "sleep",
                     "0.05", "click", "1"});
    Pump(50ms);
}

void TypeInto(const std::string& window, Point box, const std::string& text)
{
    ClickAt(window, box);
    RunWhilePumping({"xdotool", "type", "--delay", "30", text});
    Pump(100ms);
}

// Types the coordinates and copies until the clipboard holds them (the
// last keys may still be on their way); returns what it held last.
std::string TypeAndCopy(const std::string& window, const std::string& lng, const std::string& lat)
{
    TypeInto(window, kLongitude, lng);
    TypeInto(window, kLatitude, lat);
    std::string copied;
    WaitUntil([&] {
        ClickAt(window, kCopy);
        copied = ReadClipboard();
        if (copied == lng + "," + lat) return true;
        Pump(200ms);
        return false;
    }, 10s);
    return copied;
}

constexpr const char* kLng = "116.397128";
constexpr const char* kLat = "39.916527";
const std::string kCopied = std::string(kLng) + "," + kLat;

TEST(Clipboard, WithoutAManagerTheCopyEndsWithTheProgram)
{
    if (SelectionOwner("CLIPBOARD_MANAGER") != None) GTEST_SKIP() << "this display already has a clipboard manager";
    Program program;
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_EQ(TypeAndCopy(window, kLng, kLat), kCopied);

    ClickAt(window, kExit);
    ASSERT_TRUE(program.Process().Exited(15s)) << "still running after 退出";
    EXPECT_EQ(program.Process().ExitCode(), 0);
    EXPECT_EQ(SelectionOwner("CLIPBOARD"), Window(None));
    EXPECT_EQ(ReadClipboard(), "");
}

TEST(Clipboard, WithAManagerTheCopyOutlivesTheProgram)
{
    if (SelectionOwner("CLIPBOARD_MANAGER") != None) GTEST_SKIP() << "this display already has a clipboard manager";
    ClipboardManager manager;
    ASSERT_TRUE(manager.AwaitReady()) << "the clipboard manager did not start";
    const Window managerWindow = SelectionOwner("CLIPBOARD_MANAGER");

    Program program;
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_EQ(TypeAndCopy(window, kLng, kLat), kCopied);
    EXPECT_NE(SelectionOwner("CLIPBOARD"), managerWindow);

    ClickAt(window, kExit);
    ASSERT_TRUE(program.Process().Exited(15s)) << "still running after 退出";
    EXPECT_EQ(program.Process().ExitCode(), 0);
    EXPECT_EQ(SelectionOwner("CLIPBOARD"), managerWindow) << "the manager never took the clipboard over";
    EXPECT_EQ(ReadClipboard(), kCopied);
}

TEST(Clipboard, WithAManagerEmptyBoxesLeaveTheComma)
{
    if (SelectionOwner("CLIPBOARD_MANAGER") != None) GTEST_SKIP() << "this display already has a clipboard manager";
    ClipboardManager manager;
    ASSERT_TRUE(manager.AwaitReady()) << "the clipboard manager did not start";

    Program program;
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ClickAt(window, kCopy);
    ASSERT_TRUE(WaitUntil([] { return ReadClipboard() == ","; }, 10s)) << "clipboard: '" << ReadClipboard() << "'";

    ClickAt(window, kExit);
    ASSERT_TRUE(program.Process().Exited(15s)) << "still running after 退出";
    EXPECT_EQ(program.Process().ExitCode(), 0);
    EXPECT_EQ(ReadClipboard(), ",");
}

}  // namespace
