// A modal message box: icon, text, one button. Returns when it is closed;
// the main loop keeps running behind it (timers go on ticking).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace toolkit {

struct MessageBoxContent {
    std::string caption;
    std::string text;
    std::string button = "确定";
    const char* iconName = "dialog-error-symbolic";
};

void ShowMessageBox(GtkWindow* owner, const MessageBoxContent& content);

}  // namespace toolkit
