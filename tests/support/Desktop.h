// Driving the real window as a person would: X pointer and keys through
// xdotool, the CLIPBOARD selection through xclip.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Runs a program to its end while the main loop keeps running (our own
// window must answer the X server meanwhile); returns its exit status
// and fills `output` with what it printed.
int RunWhilePumping(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 15000);

// Runs xdotool with `arguments`; throws when it fails, so that input which
// never arrived cannot pass for input that was ignored.
void Xdotool(const std::vector<std::string>& arguments);

// Root-window position of the point (x, y) of `widget`, in its own
// coordinates; throws when the widget is not shown.
std::pair<int, int> RootPoint(GtkWidget* widget, double x, double y);
// Clicks at (x, y) within `widget`, in its own coordinates.
void ClickWidget(GtkWidget* widget, double x, double y);
void ClickCentre(GtkWidget* widget);
// Gives `window` the keyboard focus and types xdotool key names.
void PressKeys(GtkWindow* window, const std::vector<std::string>& keys);
void TypeText(GtkWindow* window, const std::string& text);

// The CLIPBOARD selection as another program sees it.
std::string ReadClipboard();

// A root-window screenshot `name` for people to look at, when
// TALVOREN_SCREENSHOT_DIR names a directory; throws when it cannot be taken.
void Screenshot(const std::string& name);

}  // namespace testing_support
