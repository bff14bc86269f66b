/*
 * Starts the built program as a child process with throwaway home directories, finds its main
 * window by title and pid on the X display, and clicks in it. A Program joins a Session, which
 * supplies the directories and environment, to a Child, which spawns, signals and reaps. The waits
 * run the main loop, because the child watch that reports an exit fires only there. MapWatch
 * stands apart: it counts mapped windows over a second X connection, with an error handler that is
 * global to the process.
 */
#include "Program.h"

#include "BuildConfig.h"
#include "Desktop.h"
#include "Pump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

// After gtest: Xlib's macros would rename parts of it.
#include "X11.h"
#include <X11/Xatom.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace testing_support {

namespace {

constexpr const char* kTitle = "Orvinta" TALVOREN_VERSION;
// The title as xdotool's pattern: whole, its dots taken literally.
const std::string kWindowName = "^" + std::regex_replace(kTitle, std::regex("\\."), "\\.") + "$";
// The size AwaitWindow() expects when it works out the centred position. It has to match the
// layout table, where the status bar ends at 647 + 19 = 666.
constexpr int kWindowWidth = 699, kWindowHeight = 666;

// The shown top-level windows titled as the program's main window, with
// the process each belongs to. Read under an error trap: a window may
// vanish while it is looked at.
struct ShownWindow {
    Window id;
    // -1 when the window carries no _NET_WM_PID, which matches no child.
    long pid;
};
std::vector<ShownWindow> ShownWindows()
{
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    // Reads one property as text: a single 32-bit cardinal as its decimal digits, 8-bit data as
    // its bytes, and anything else, a missing property included, as "". Xlib delivers 32-bit items
    // as longs, so the value is read through a long pointer even where that is 64 bits wide. The
    // length of 1024 counts 32-bit units, so up to 4096 bytes are fetched.
    auto property = [&](Window window, Atom name, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data) {
            if (actual == XA_CARDINAL && format == 32 && count == 1)
                value = std::to_string(*reinterpret_cast<long*>(data));
            else if (format == 8)
                value.assign(reinterpret_cast<char*>(data), count);
        }
        if (data) XFree(data);
        return value;
    };
    std::vector<ShownWindow> found;
    gdk_x11_display_error_trap_push(gdkDisplay);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Only the root's direct children are looked at, and only those the server calls
            // viewable, so a window that exists but is not yet mapped does not count.
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (property(children[i], netName, utf8) != kTitle) continue;
            const std::string pid = property(children[i], netPid, XA_CARDINAL);
            found.push_back({children[i], pid.empty() ? -1 : std::stol(pid)});
        }
        if (children) XFree(children);
    }
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return found;
}

}  // namespace

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The text "a\n\nb\n" gives "a" and "b".
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Child -------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::string& directory, const std::vector<std::string>& env)
    : state_(std::make_unique<State>())
{
    // These arrays only point into the strings of `argv` and `env`, which outlive the spawn call.
    // Both must end in a null pointer.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD, GLib would reap the child itself and the watch below could not
    // report its status. A null environment means the child inherits ours.
    if (!g_spawn_async(directory.c_str(), args.data(), env.empty() ? nullptr : envp.data(), G_SPAWN_DO_NOT_REAP_CHILD,
                       nullptr, nullptr, &pid_, &error)) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
        g_error_free(error);
        // Marked as done so that Stop() sends no signal: pid_ is still 0, and kill() with 0 would
        // hit the test's own process group.
        state_->done = true;
        return;
    }
    // Runs from the main loop, so done changes only while something pumps it. It gets the heap
    // State rather than this object.
    watch_ = g_child_watch_add(pid_, [](GPid child, int status, gpointer data) {
        auto* s = static_cast<State*>(data);
        s->done = true;
        s->status = status;
        g_spawn_close_pid(child);
    }, state_.get());
}

Child::~Child() { Stop(); }

void Child::Stop()
{
    // After the child is reaped its pid may belong to another process, so it must not be signalled
    // again.
    if (state_->done) return;
    kill(pid_, SIGTERM);
    if (WaitUntil([&] { return state_->done; }, 5s)) return;
    kill(pid_, SIGKILL);
    // Should it still not be reaped, the watch must not outlive state_.
    if (!WaitUntil([&] { return state_->done; }, 10s)) g_source_remove(watch_);
}

bool Child::Exited(std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return state_->done; }, timeout);
}

int Child::ExitCode() const { return state_->done && WIFEXITED(state_->status) ? WEXITSTATUS(state_->status) : -1; }

// ---- Session -----------------------------------------------------------------

Session::Session()
{
    char pattern[] = "/tmp/talvoren-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a directory in /tmp");
    root = pattern;
    for (const char* sub : {"home", "runtime", "config", "data/applications", "cache", "state"})
        fs::create_directories(root / sub);
    chmod((root / "runtime").c_str(), 0700);  // as XDG_RUNTIME_DIR must be
}

Session::~Session()
{
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::vector<std::string> Session::Environment() const
{
    char** env = g_get_environ();
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},          {"XDG_RUNTIME_DIR", "runtime"}, {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},    {"XDG_STATE_HOME", "state"},
    };
    // g_environ_setenv may move the array, so its result replaces env each time. Variables not
    // named here pass through unchanged.
    for (const auto& [name, dir] : dirs) env = g_environ_setenv(env, name, (root / dir).c_str(), TRUE);
    std::vector<std::string> out;
    for (char** e = env; *e; ++e) out.emplace_back(*e);
    g_strfreev(env);
    return out;
}

// ---- Program -----------------------------------------------------------------

Program::Program()
    : own_(std::make_unique<Session>()), child_({TALVOREN_BINARY}, own_->root.string(), own_->Environment())
{
}

// Nothing of `session` is kept, so the caller must let it outlive this run: its destructor deletes
// the directory the program works in.
Program::Program(const Session& session) : child_({TALVOREN_BINARY}, session.root.string(), session.Environment()) {}

Program::~Program()
{
    // Stopped by hand rather than left to the member's destructor, since the window can only be
    // waited away once the process has ended. An own session goes last, after child_.
    child_.Stop();
    WaitUntil([&] { return !HasWindow(); }, 5s);
}

bool Program::HasWindow() const
{
    const auto shown = ShownWindows();
    return std::any_of(shown.begin(), shown.end(), [&](const ShownWindow& w) { return w.pid == child_.Pid(); });
}

std::string Program::AwaitWindow(std::chrono::milliseconds timeout) const
{
    std::string id;
    // xdotool, as a user's script would find it; retried, since a window
    // vanishing during its search ends it with an X error.
    WaitUntil([&] {
        // A program that has already exited will show no window, so the wait ends at once with an
        // empty id.
        if (!Running()) return true;
        std::string out;
        try {
            RunWhilePumping({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(child_.Pid()),
                             "--name", kWindowName}, &out, 2000);
        } catch (const std::exception&) {
            return false;  // not yet
        }
        const auto ids = Lines(out);
        if (!ids.empty()) id = ids.front();
        return !id.empty();
    }, timeout);
    if (id.empty()) return id;
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const Window window = std::stoul(id);
    // On a 1280 by 1024 screen this gives (1280 - 699) / 2 = 290 and (1024 - 666) / 2 = 179. The
    // check below allows one pixel either way for rounding.
    const int wantX = (DisplayWidth(display, DefaultScreen(display)) - kWindowWidth) / 2;
    const int wantY = (DisplayHeight(display, DefaultScreen(display)) - kWindowHeight) / 2;
    // It is centred once mapped; clicks before that would land elsewhere.
    WaitUntil([&] {
        Window child;
        int x = 0, y = 0;
        // Translating the window's own origin gives its place on the screen whatever its parent
        // is.
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return std::abs(x - wantX) <= 1 && std::abs(y - wantY) <= 1;
    }, 5s);
    Pump(200ms);
    return id;
}

// Counts windows of any process, unlike HasWindow(), so it can show that a second run opened none.
size_t WindowCount() { return ShownWindows().size(); }

// ---- MapWatch ----------------------------------------------------------------

namespace {

// A window may be gone before the watch looks at it: no error on the
// watch's own connection; GDK's handler keeps the others.
Display* watching = nullptr;
// Xlib has one error handler per process, and these two variables hold state for one watch, so
// only one MapWatch may live at a time.
XErrorHandler previousHandler = nullptr;
int IgnoreWatchErrors(Display* display, XErrorEvent* error)
{
    return display == watching || !previousHandler ? 0 : previousHandler(display, error);
}

}  // namespace

MapWatch::MapWatch() : display_(XOpenDisplay(nullptr))
{
    if (!display_) throw std::runtime_error("cannot open the display");
    watching = display_;
    previousHandler = XSetErrorHandler(IgnoreWatchErrors);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    // Makes sure the server has taken the event selection before the constructor returns.
    // Otherwise a window mapped right afterwards could be missed.
    XSync(display_, False);
}

MapWatch::~MapWatch()
{
    XSetErrorHandler(previousHandler);
    watching = nullptr;
    XCloseDisplay(display_);
}

size_t MapWatch::MainWindowsMapped()
{
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XSync(display_, False);
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // Override-redirect windows are menus, tooltips and the like, which never count as main
        // windows.
        if (event.type != MapNotify || event.xmap.override_redirect) continue;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display_, event.xmap.window, netName, 0, 1024, False, utf8, &type,
                                             &format, &count, &after, &data) == Success &&
                          type == utf8;
        // An unreadable title counts as a match, so a window that flashed up and vanished is not
        // missed. Testing read first also keeps a null data pointer out of the string. The total
        // carries over between calls, as each event is taken from the queue once.
        if (!read || std::string(reinterpret_cast<char*>(data), count) == kTitle) ++mapped_;
        if (data) XFree(data);
    }
    return mapped_;
}

void ClickAt(const std::string& window, Point at)
{
    // The coordinates are relative to the window. The short sleep lets the pointer's arrival be
    // noticed before the button goes down, and the pump afterwards gives our own main loop a turn.
    Xdotool({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y), "sleep", "0.05", "click", "1"});
    Pump(50ms);
}

}  // namespace testing_support
