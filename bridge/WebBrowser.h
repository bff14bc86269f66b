// The embedded browser: one narrow seam over WebKit.
//
// TalvorenWebBrowser is the web view the window declares in its layout. It
// turns WebKit's signals into the two events the window handles by name:
//   "document-complete" — the main frame finished loading a document;
//   "new-window" (gboolean* cancel) — a page asked for a new window; no
//     window opens unless a handler leaves *cancel FALSE, and even then
//     this program has no second window to give.
// Silent mode answers every dialog of the browser's own without showing it.
// Browser wraps it for C++ callers: navigate, call a function in our own
// script world (PageCalls.cpp), and the page generation that tells a late
// reply apart. What it shows in place of a page that cannot be shown is in
// FallbackPage.h and MessagePage.h.
#pragma once

#include "toolkit/GObjectPtr.h"

#include <webkit/webkit.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

G_BEGIN_DECLS

#define TALVOREN_TYPE_WEB_BROWSER (talvoren_web_browser_get_type())
G_DECLARE_FINAL_TYPE(TalvorenWebBrowser, talvoren_web_browser, TALVOREN, WEB_BROWSER, WebKitWebView)

G_END_DECLS

namespace bridge {

// A failure reported by the browser or by the page; its text is shown as is.
class EBrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JavaScriptCore value, owned like every other GObject reference.
using JsValue = toolkit::GObjectPtr<JSCValue>;
// The named property of an object value (undefined when absent).
JsValue Property(const JsValue& object, const char* name);
bool HasProperty(const JsValue& object, const char* name);
std::string ToUtf8(const JsValue& value);

// Script world of our own: the page's scripts cannot see or replace what
// our functions use, and ours never run as page script.
inline constexpr const char* kScriptWorld = "talvoren";

class Browser {
public:
    explicit Browser(TalvorenWebBrowser* view) noexcept : view_(view) {}

    // Starts loading `address`; returns before the page has loaded.
    // Throws EBrowserError for an address the engine cannot take.
    void Navigate(const std::string& address) const;
    void SetSilent(bool silent) const;
    bool Silent() const;

    // Counts the documents shown so far; a reply computed for an older
    // generation describes a page that is gone.
    std::uint64_t PageGeneration() const;
    // True once the view has been asked to show anything at all.
    bool HasDocument() const;

    using Reply = std::function<void(JsValue result)>;
    using Failure = std::function<void(std::exception_ptr error)>;
    // Runs `body` as the body of an async function in the program's own
    // script world, with `arguments` (a{sv}, floating or owned) bound as
    // named parameters; values are never pasted into script text. Exactly
    // one of the two callbacks runs later on the UI thread; a call whose
    // page has gone meanwhile (replaced, crashed, or ended by Navigate when
    // stuck) fails with toolkit::EAbort, the silent kind.
    void Call(std::string_view body, GVariant* arguments, GCancellable* cancellable, Reply reply,
              Failure failure) const;

    TalvorenWebBrowser* View() const noexcept { return view_; }

private:
    TalvorenWebBrowser* view_;
};

// How every web view created from now on draws; the process's rendering
// policy chooses it at start-up.
void SetHardwareAccelerationPolicy(WebKitHardwareAccelerationPolicy policy);

}  // namespace bridge
