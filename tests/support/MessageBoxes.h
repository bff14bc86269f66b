// Watches for the program's message boxes, records what they show and
// closes them as a user would, with their one button.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct SeenBox {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    bool modal = false;
    GtkWindow* owner = nullptr;
};

class MessageBoxWatcher {
public:
    // Closes each box once `mayClose` holds (at once without it); each box
    // is recorded once, when it is first seen.
    explicit MessageBoxWatcher(std::function<bool()> mayClose = {});
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    static gboolean Poll(gpointer self);
    void Close();
    std::function<bool()> mayClose_;
    GtkWidget* open_ = nullptr;  // the box seen and not yet closed
    GtkWidget* button_ = nullptr;  // its button
    guint source_;
    std::vector<SeenBox> seen_;
};

}  // namespace testing_support
