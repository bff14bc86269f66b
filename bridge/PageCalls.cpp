// Browser::Call and the script values it hands back: functions run in the
// program's own script world, and their replies brought back to the UI thread.
#include "bridge/ViewState.h"
#include "bridge/WebBrowser.h"
#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"

#include <memory>
#include <utility>

namespace bridge {

namespace {

// Owns what one call needs until its reply arrives.
struct PendingCall {
    toolkit::GObjectPtr<WebKitWebView> view;
    Browser::Reply reply;
    Browser::Failure failure;
    std::uint64_t generation;  // of the page it was sent to
};

// A call that failed because its page has gone (replaced, crashed, or
// ended by the program when stuck) was cut short with it, which is no
// failure of the call to report. WebKit fails the calls a dead page owed
// before it reports the death: the failure is judged once it has.
void Fail(std::unique_ptr<PendingCall> call, std::string message)
{
    toolkit::WhenIdle([call = std::shared_ptr<PendingCall>(std::move(call)), message = std::move(message)] {
        if (call->generation != StateOf(call->view.get()).generation)
            call->failure(std::make_exception_ptr(toolkit::EAbort()));
        else
            call->failure(std::make_exception_ptr(EBrowserError("页面脚本失败：" + message)));
    });
}

void on_call_finished(GObject* source, GAsyncResult* result, gpointer data) noexcept
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    auto& state = StateOf(source);
    --state.pendingCalls;
    state.owingSince = g_get_monotonic_time();
    toolkit::Application.Guard([&] {
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
        toolkit::GErrorPtr error(raw);
        if (error) return Fail(std::move(call), error->message);
        call->reply(JsValue::Adopt(value));
    });
}

}  // namespace

JsValue Property(const JsValue& object, const char* name)
{
    return JsValue::Adopt(jsc_value_object_get_property(object.get(), name));
}

bool HasProperty(const JsValue& object, const char* name) { return jsc_value_object_has_property(object.get(), name); }

std::string ToUtf8(const JsValue& value)
{
    toolkit::GCharPtr text(jsc_value_to_string(value.get()));
    return toolkit::ToString(text.get());
}

void Browser::Call(std::string_view body, GVariant* arguments, GCancellable* cancellable, Reply reply,
                   Failure failure) const
{
    auto& state = StateOf(view_);
    if (state.pendingCalls++ == 0) state.owingSince = g_get_monotonic_time();
    auto* call = new PendingCall{toolkit::GObjectPtr<WebKitWebView>::Retain(WEBKIT_WEB_VIEW(view_)), std::move(reply),
                                 std::move(failure), state.generation};
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view_), body.data(),
                                                   static_cast<gssize>(body.size()), arguments, kScriptWorld, nullptr,
                                                   cancellable, on_call_finished, call);
}

}  // namespace bridge
