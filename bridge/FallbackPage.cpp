#include "bridge/FallbackPage.h"

#include "bridge/ViewState.h"
#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"

#include <utility>

namespace bridge {

namespace {

// A host that has not begun to answer by then is taken for one that never
// will (WebKit itself waits far longer, with the view blank).
constexpr guint kAnswerWithinMs = 5000;

// WebKit reports addresses in its own spelling (host in lower case, no
// default port); two spellings of one address must still match.
bool SameAddress(const char* a, const char* b)
{
    if (!a || !b) return false;
    const toolkit::GUriPtr parsedA(g_uri_parse(a, G_URI_FLAGS_SCHEME_NORMALIZE, nullptr));
    const toolkit::GUriPtr parsedB(g_uri_parse(b, G_URI_FLAGS_SCHEME_NORMALIZE, nullptr));
    if (!parsedA || !parsedB) return false;
    GUri* first = parsedA.get();
    GUri* second = parsedB.get();
    return g_ascii_strcasecmp(g_uri_get_scheme(first), g_uri_get_scheme(second)) == 0 &&
           g_ascii_strcasecmp(g_uri_get_host(first) ?: "", g_uri_get_host(second) ?: "") == 0 &&
           g_uri_get_port(first) == g_uri_get_port(second) &&
           g_strcmp0(g_uri_get_path(first), g_uri_get_path(second)) == 0 &&
           g_strcmp0(g_uri_get_query(first), g_uri_get_query(second)) == 0;
}

// The deadline is removed with the view, so `data` is always alive here.
gboolean on_no_answer(gpointer data) noexcept
{
    auto* view = WEBKIT_WEB_VIEW(data);
    auto& state = StateOf(view);
    state.answerDeadline = 0;
    g_debug("%s has not begun to answer within %u s: the shipped page is shown in its place",
            state.fallbackAddress.c_str(), kAnswerWithinMs / 1000);
    ShowFallback(view, state.fallbackAddress.c_str());
    return G_SOURCE_REMOVE;
}

}  // namespace

void SetFallbackPage(TalvorenWebBrowser* view, std::string address, std::string html)
{
    auto& state = StateOf(view);
    state.fallbackAddress = std::move(address);
    state.fallbackHtml = std::move(html);
}

bool HasFallbackFor(WebKitWebView* view, const char* uri)
{
    const auto& state = StateOf(view);
    return !state.fallbackHtml.empty() && SameAddress(uri, state.fallbackAddress.c_str());
}

void ShowFallback(WebKitWebView* view, const char* address)
{
    EndAnswerWait(view);
    webkit_web_view_load_alternate_html(view, StateOf(view).fallbackHtml.c_str(), address, address);
}

void ShowFallbackSoon(WebKitWebView* view, const char* address)
{
    toolkit::WhenIdle([view = toolkit::GObjectPtr<WebKitWebView>::Retain(view), at = std::string(address)] {
        ShowFallback(view.get(), at.c_str());
    });
}

void AwaitFirstAnswer(WebKitWebView* view, const std::string& address)
{
    auto& state = StateOf(view);
    if (!state.fallbackHtml.empty() && SameAddress(address.c_str(), state.fallbackAddress.c_str()))
        state.answerDeadline = g_timeout_add(kAnswerWithinMs, on_no_answer, view);
}

bool AwaitsFirstAnswer(WebKitWebView* view, const char* uri)
{
    const auto& state = StateOf(view);
    return state.answerDeadline && SameAddress(uri, state.fallbackAddress.c_str());
}

void EndAnswerWait(WebKitWebView* view)
{
    auto& state = StateOf(view);
    if (state.answerDeadline) g_source_remove(std::exchange(state.answerDeadline, 0));
}

}  // namespace bridge
