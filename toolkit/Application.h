// The application object: title, message loop and the global error handler
// that every callback into our code reports through.
#pragma once

#include <gtk/gtk.h>

#include <exception>
#include <deque>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace toolkit {

// The silent kind of error: it ends what was going on and shows nothing.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Whether `error` is the silent kind (EAbort), which no box shows.
bool IsSilent(std::exception_ptr error);

// The file name of the running program ("talvoren" when it cannot be read).
std::string ExecutableName();

// The message of the innermost error that has one (std::nested_exception
// chains), or of the error itself.
std::string ExceptionMessage(std::exception_ptr error);
// The text of the error box: the message, with "." appended when its last
// character's code is above that of ".".
std::string ErrorBoxText(const std::string& message);

class TApplication {
public:
    // Caption of the error boxes. Until it is set: the executable's name.
    std::string Title;
    // When set, errors go here instead of the error box (tests use it).
    std::function<void(std::exception_ptr)> OnException;

    TApplication();

    void Initialize();

    // Creates the main form, storing it in `slot` before its construction
    // starts so the form's creation handler already finds it; on failure the
    // slot is emptied again and the error passes on.
    template <typename TForm>
    void CreateForm(TForm*& slot)
    {
        void* memory = ::operator new(sizeof(TForm));
        slot = static_cast<TForm*>(memory);
        try {
            new (memory) TForm();
        } catch (...) {
            slot = nullptr;
            ::operator delete(memory);
            throw;
        }
        destroyMainForm_ = [&slot] { delete std::exchange(slot, nullptr); };
        WatchMainWindow(slot->Window());
    }

    // Shows the main form and runs the message loop until it is closed;
    // then the main form is destroyed.
    void Run();
    // True once the main form's window has gone; no error box opens then.
    bool Terminated() const noexcept { return terminated_; }

    void HandleException(std::exception_ptr error) noexcept;
    // One error box at a time: while one is open, its own text is not
    // shown again and a few other texts wait for it to close. A text that
    // came again while its box was open stays quiet after the box closes
    // until it has not come for a moment, so a page that fails without end
    // cannot keep the user from the window.
    void ShowException(const std::string& message) noexcept;

    // Runs `action`, handing anything it throws to HandleException: the
    // one way our code is entered from C callbacks.
    template <typename Action>
    void Guard(Action&& action) noexcept
    {
        try {
            action();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    GtkWindow* MainWindow() const noexcept { return mainWindow_; }
    // The window a new box belongs to: the active one, else the main one.
    GtkWindow* ActiveWindow() const noexcept;

private:
    void WatchMainWindow(GtkWindow* window);

    // Whether `text` is the open box's, waits, or was closed just now.
    bool AlreadyShown(const std::string& text) const;

    GtkWindow* mainWindow_ = nullptr;
    bool terminated_ = false;
    bool boxOpen_ = false;
    std::string boxText_;
    bool boxRepeated_ = false;
    std::deque<std::string> waiting_;
    std::string closedText_;
    gint64 closedAt_ = 0;
    std::function<void()> destroyMainForm_;
};

extern TApplication Application;

// Runs `then` once `window` has been closed (destroyed); returns the
// watch, for ForgetWhenClosed.
gulong WhenClosed(GtkWindow* window, std::function<void()> then);
void ForgetWhenClosed(gulong watch);
// Runs `then` once, when the main loop is next idle, through Guard.
void WhenIdle(std::function<void()> then);
// Ends `loop` once `window` is closed.
void QuitWhenClosed(GtkWindow* window, GMainLoop* loop);

}  // namespace toolkit
