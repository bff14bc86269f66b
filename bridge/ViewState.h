// What the web view keeps between WebKit's signals. Shared by the files of
// the view: the type itself (WebBrowser.cpp), its fallback page
// (FallbackPage.cpp) and its page calls (PageCalls.cpp); nothing outside
// the bridge reaches it.
#pragma once

#include "bridge/WebBrowser.h"

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bridge {

struct ViewState {
    bool silent = false;
    std::uint64_t generation = 0;
    bool hasDocument = false;
    // The blank page that starts the page process before anything is asked
    // of the view is on its way; it is no document of the view's.
    bool preparing = false;
    guint prepareSoon = 0;
    // The view's own background, put back when the first page is asked
    // for: the blank page is drawn clear, as the view was before it.
    std::optional<GdkRGBA> background;
    std::string fallbackAddress;
    std::string fallbackHtml;
    // Runs while a load of the fallback address waits for its first answer.
    guint answerDeadline = 0;
    // Calls still waiting for the page, and since when the page owes one.
    int pendingCalls = 0;
    gint64 owingSince = 0;
    // The last address asked for while its load has not begun, since when,
    // and what looks after it meanwhile.
    std::string heldAddress;
    gint64 askedAt = 0;
    guint loadWatch = 0;
};

// The state of `view`, a TalvorenWebBrowser.
ViewState& StateOf(gpointer view);

}  // namespace bridge
