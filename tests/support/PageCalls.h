// The program's calls into the page, counted where they leave for the web
// process, so that a test sees what reached the page rather than what the
// program believes it asked.
#pragma once

#include <string_view>

namespace testing_support {

struct PageCallCount {
    int sent = 0;      // calls handed to WebKit
    int answered = 0;  // of them, those whose reply (or failure) came back
    int Outstanding() const { return sent - answered; }
};

// The calls with `body` (as bridge::ReadoutScript() gives it), counted
// since the test program started.
PageCallCount PageCalls(std::string_view body);

}  // namespace testing_support
