/*
 * Sends real X input to the window under test by running command-line tools as child processes. A
 * click goes from a widget point through RootPoint to xdotool, while keys and text first pass
 * through Focus, because they go to whichever window holds the X focus. Input, clipboard reads and
 * screenshots all end in RunWhilePumping, which waits by turning the main loop rather than
 * blocking. The short pump after input lets GTK handle the new events before the caller checks
 * their effect.
 */
#include "Desktop.h"

#include "Pump.h"

#include "X11.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

int RunWhilePumping(const std::vector<std::string>& argv, std::string* output, int timeoutMs)
{
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn call, and the closing null marks
    // the end of the list.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GPid pid = 0;
    int outFd = -1;
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib would reap the child itself and the watch below could not get
    // its status. A stdout pipe is made only when the caller wants the output.
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid, nullptr, output ? &outFd : nullptr, nullptr, &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot run " + argv[0] + ": " + message);
    }
    struct State {
        bool done = false;
        int status = -1;
    } state;
    g_child_watch_add(pid, [](GPid child, int status, gpointer data) {
        auto* s = static_cast<State*>(data);
        s->done = true;
        // Turns the raw wait status into an exit code: a normal exit with 3 gives 3, and death by
        // a signal gives -1.
        s->status = g_spawn_check_wait_status(status, nullptr) ? 0 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        g_spawn_close_pid(child);
    }, &state);
    std::string collected;
    GIOChannel* channel = nullptr;
    if (output) {
        channel = g_io_channel_unix_new(outFd);
        // Non-blocking reads let `drain` return to the main loop when the pipe is empty. The null
        // encoding passes bytes through unchecked, where the default would demand valid UTF-8.
        g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
        g_io_channel_set_encoding(channel, nullptr, nullptr);
    }
    auto drain = [&] {
        if (!channel) return;
        char buffer[4096];
        gsize got = 0;
        while (g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, nullptr) == G_IO_STATUS_NORMAL && got)
            collected.append(buffer, got);
    };
    // The pipe is emptied while waiting, not just at the end, since a child that fills it would
    // block on its write and never exit.
    const bool finished = WaitUntil([&] {
        drain();
        return state.done;
    }, std::chrono::milliseconds(timeoutMs));
    drain();
    if (channel) {
        g_io_channel_shutdown(channel, FALSE, nullptr);
        g_io_channel_unref(channel);
    }
    if (!finished) {
        // The child is not yet reaped, so `pid` still names it. The second wait lets the watch
        // collect it while `state`, which the watch writes through a pointer, is in scope.
        kill(pid, SIGKILL);
        WaitUntil([&] { return state.done; }, std::chrono::seconds(5));
        throw std::runtime_error(argv[0] + " did not finish");
    }
    if (output) *output = collected;
    return state.status;
}

std::pair<int, int> RootPoint(GtkWidget* widget, double x, double y)
{
    GtkNative* native = gtk_widget_get_native(widget);
    // The point moves from widget to native to surface to root coordinates. With the widget at
    // (100, 40) in the window, (10, 5) becomes (110, 45); a surface transform of (12, 12) makes it
    // (122, 57), and a surface at root (200, 100) gives (322, 157).
    graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) throw std::runtime_error("widget not shown");
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    GdkSurface* surface = gtk_native_get_surface(native);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window child;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display),
                          int(out.x + dx), int(out.y + dy), &rootX, &rootY, &child);
    return {rootX, rootY};
}

namespace {

std::string WindowId(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

}  // namespace

void Xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int status = RunWhilePumping(argv);
    if (status != 0) {
        std::string command;
        for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
        throw std::runtime_error(command + " failed with " + std::to_string(status));
    }
}

void ClickWidget(GtkWidget* widget, double x, double y)
{
    const auto [rootX, rootY] = RootPoint(widget, x, y);
    // Move and click share one xdotool run, so the pointer is in place before the button goes
    // down.
    Xdotool({"mousemove", std::to_string(rootX), std::to_string(rootY), "click", "1"});
    Pump(std::chrono::milliseconds(50));
}

void ClickCentre(GtkWidget* widget)
{
    ClickWidget(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
}

// Gives `window` the X focus and waits until GTK has taken it, so that no
// key arrives while the focus is still on its way.
void Focus(GtkWindow* window)
{
    Xdotool({"windowfocus", "--sync", WindowId(window)});
    if (!WaitUntil([&] { return gtk_window_is_active(window); }, std::chrono::seconds(5)))
        throw std::runtime_error("the window never became active");
}

void PressKeys(GtkWindow* window, const std::vector<std::string>& keys)
{
    Focus(window);
    // Modifiers that happen to be down are lifted while the keys are sent, so they cannot change
    // their meaning.
    std::vector<std::string> arguments{"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    Xdotool(arguments);
    Pump(std::chrono::milliseconds(50));
}

void TypeText(GtkWindow* window, const std::string& text)
{
    Focus(window);
    // No shell is involved, so spaces and quotes in `text` arrive as they are.
    Xdotool({"type", "--delay", "20", text});
    Pump(std::chrono::milliseconds(50));
}

std::string ReadClipboard()
{
    std::string text;
    // When this process owns the selection, xclip's request is answered from our main loop, so a
    // blocking wait here would deadlock. The exit status is not examined.
    RunWhilePumping({"xclip", "-o", "-selection", "clipboard"}, &text);
    return text;
}

void Screenshot(const std::string& name)
{
    const char* directory = std::getenv("TALVOREN_SCREENSHOT_DIR");
    // With the variable unset or empty, nothing is created or run.
    if (!directory || !*directory) return;
    std::filesystem::create_directories(directory);
    Pump(std::chrono::milliseconds(300));  // what was just drawn reaches the screen
    const std::string file = (std::filesystem::path(directory) / name).string();
    if (RunWhilePumping({"import", "-window", "root", file}) != 0) throw std::runtime_error("no screenshot " + file);
}

}  // namespace testing_support
