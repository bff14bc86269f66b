// A short page of the program's own in the view, in place of the engine's
// (which speaks English): a title, what to do, and a detail in small print.
#pragma once

#include <string>

namespace bridge {

// The page from the resource template MessagePage.html, every text
// HTML-escaped; `detail` may be anything a page gave (its address).
std::string MessagePage(const char* title, const char* text, const char* detail = "");

}  // namespace bridge
