// The built program started as a user would start it, in a desktop session
// of its own, and driven through its window with the X pointer.
#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace testing_support {

// A place in the program's window, in window coordinates.
struct Point {
    int x, y;
};

// The non-empty lines of `text`.
std::vector<std::string> Lines(const std::string& text);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// A child process, ended by its pid and reaped when it goes out of scope,
// however the test ends.
class Child {
public:
    // Runs `argv` in `directory` with `env`, or with ours when it is empty.
    Child(const std::vector<std::string>& argv, const std::string& directory,
          const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Ends it now, if it still runs: asked first, then killed.
    void Stop();
    bool Exited(std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    bool Running() const { return !state_->done; }
    // The exit code; -1 when it ended by a signal or is still running.
    int ExitCode() const;
    GPid Pid() const { return pid_; }

private:
    // On the heap: the child watch points at it until it fires or is removed.
    struct State {
        bool done = false;
        int status = 0;
    };
    std::unique_ptr<State> state_;
    GPid pid_ = 0;
    guint watch_ = 0;
};

// HOME and the XDG directories of one test, so the program's instance
// guard and its idea of the default browser are the test's alone.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Ours, with HOME and XDG_* pointing into root.
    std::vector<std::string> Environment() const;

    std::filesystem::path root;
};

// One run of the program; ended when it goes out of scope, and its window
// gone from the screen before the next test looks.
class Program {
public:
    // In a session of its own.
    Program();
    // In `session`, which other runs may share (and so its instance guard).
    explicit Program(const Session& session);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Exited(std::chrono::milliseconds timeout = std::chrono::seconds(15)) const { return child_.Exited(timeout); }
    bool Running() const { return child_.Running(); }
    int ExitCode() const { return child_.ExitCode(); }
    bool HasWindow() const;

    // Waits for this run's window to be shown and centred; returns its id,
    // or "" when it never came.
    std::string AwaitWindow(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    std::unique_ptr<Session> own_;  // before child_: the program runs in it
    Child child_;
};

// How many windows titled as the program's main window are shown.
size_t WindowCount();

// Every top-level window mapped on the display while it lives, as the X
// server reports it (MapNotify on the root window, on a connection of its
// own), so that a window shown for a moment counts too.
class MapWatch {
public:
    MapWatch();
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // Windows mapped so far that are titled as the program's main window,
    // or were gone before their title could be read.
    size_t MainWindowsMapped();

private:
    ::_XDisplay* display_;
    size_t mapped_ = 0;
};

// Clicks at `at` within `window` (an X window id, as AwaitWindow gives).
void ClickAt(const std::string& window, Point at);

}  // namespace testing_support
