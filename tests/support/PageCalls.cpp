// The test program's own webkit_web_view_call_async_javascript_function:
// the program's code links against this definition, which counts each
// call and its reply and hands both on to WebKit's. A test that uses
// PageCalls() links this file in.
#include "PageCalls.h"

#include <webkit/webkit.h>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <string>

namespace testing_support {
namespace {

std::map<std::string, PageCallCount, std::less<>> counts;  // by body

struct Forward {
    GAsyncReadyCallback callback;
    gpointer data;
    PageCallCount* count;
};

void Answered(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Forward> forward(static_cast<Forward*>(data));
    ++forward->count->answered;
    if (forward->callback) forward->callback(source, result, forward->data);
}

}  // namespace

PageCallCount PageCalls(std::string_view body)
{
    const auto found = counts.find(body);
    return found == counts.end() ? PageCallCount{} : found->second;
}

}  // namespace testing_support

extern "C" void webkit_web_view_call_async_javascript_function(WebKitWebView* view, const char* body, gssize length,
                                                               GVariant* arguments, const char* world,
                                                               const char* source, GCancellable* cancellable,
                                                               GAsyncReadyCallback callback, gpointer data)
{
    using Real = decltype(&webkit_web_view_call_async_javascript_function);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_web_view_call_async_javascript_function"));
    auto& count = testing_support::counts[length < 0 ? std::string(body) : std::string(body, size_t(length))];
    ++count.sent;
    real(view, body, length, arguments, world, source, cancellable, testing_support::Answered,
         new testing_support::Forward{callback, data, &count});
}
