#include "bridge/MessagePage.h"

#include "toolkit/GObjectPtr.h"

#include <glib.h>

namespace bridge {

std::string MessagePage(const char* title, const char* text, const char* detail)
{
    toolkit::GCharPtr escaped(g_markup_escape_text(detail, -1));
    return std::string("<!doctype html><html lang=zh-CN><meta charset=utf-8><title>") + title +
           "</title><body style='margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
           "font:15px sans-serif;color:#444;background:#f4f4f4'><div style='text-align:center'><p>" +
           text + "</p><p style='font-size:12px;color:#777'>" + escaped.get() + "</p></div></body></html>";
}

}  // namespace bridge
