// The page the view shows in place of an address that gives it nothing to
// show: the map page we ship, in place of the map's address.
#pragma once

#include "bridge/WebBrowser.h"

#include <string>

namespace bridge {

// Shows `html` in place of `address` whenever the main frame cannot load
// that address at all (no route, no name, refused, TLS failure), or when a
// navigation to it has had no answer within 5 s. A host that has begun to
// answer is waited for.
void SetFallbackPage(TalvorenWebBrowser* view, std::string address, std::string html);

// For the view's own handlers.
// Whether `uri` is the address given a fallback page.
bool HasFallbackFor(WebKitWebView* view, const char* uri);
// Shows the fallback page in place of `address`; from inside a policy
// decision, which WebKit is still taking, only ShowFallbackSoon.
void ShowFallback(WebKitWebView* view, const char* address);
void ShowFallbackSoon(WebKitWebView* view, const char* address);
// A load of `address` has just begun: when it is the fallback's address,
// its first answer is waited for, at most 5 s.
void AwaitFirstAnswer(WebKitWebView* view, const std::string& address);
// Whether `uri` is the address whose first answer the view waits for;
// events of the blank page before it must not end the wait.
bool AwaitsFirstAnswer(WebKitWebView* view, const char* uri);
void EndAnswerWait(WebKitWebView* view);

}  // namespace bridge
