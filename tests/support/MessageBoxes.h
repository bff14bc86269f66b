// Watches for the program's message boxes, records what they show and
// closes them as a user would, with their one button.
#pragma once

#include <gtk/gtk.h>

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
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    static gboolean Poll(gpointer self);
    guint source_;
    std::vector<SeenBox> seen_;
};

}  // namespace testing_support
