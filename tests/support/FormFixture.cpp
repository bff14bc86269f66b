/*
 * Creates and shows the global Form1 before each test and destroys it afterwards, and offers calls
 * that start asynchronous browser work and pump the main loop until it ends. Completed documents
 * are counted by a signal handler, and Load waits on that count.
 */
#include "FormFixture.h"

#include "toolkit/GObjectPtr.h"

namespace testing_support {

using toolkit::Application;

void FormFixture::SetUp()
{
    // What the error box would show: the silent kind shows nothing.
    Application.OnException = [this](std::exception_ptr error) {
        if (!toolkit::IsSilent(error)) errors.push_back(toolkit::ExceptionMessage(error));
    };
    Application.CreateForm(Form1);
    // Swapping makes the counter's address the first argument, so a lambda without captures can
    // serve as the C callback.
    completeHandler_ = g_signal_connect_swapped(Form1->WebBrowser1, "document-complete",
                                                G_CALLBACK(+[](int* count) { ++*count; }), &documentsCompleted_);
    BeforeShowing();
    gtk_window_present(Form1->Window());
    ASSERT_TRUE(WaitUntil([] { return gtk_widget_get_mapped(GTK_WIDGET(Form1->Window())); }));
    Pump(std::chrono::milliseconds(100));
}

void FormFixture::TearDown()
{
    if (Form1) {
        // The handler points into this fixture, so it goes before the form does.
        g_signal_handler_disconnect(Form1->WebBrowser1, completeHandler_);
        delete Form1;
        Form1 = nullptr;
    }
    Pump(std::chrono::milliseconds(20));
    // Cleared after the last pump, so errors raised by late events are still recorded; the
    // callback captures `this` and must not outlive the test.
    Application.OnException = nullptr;
}

void FormFixture::Load(const std::string& address)
{
    // Taken before navigating, so no completion is missed: after two earlier loads, this waits for
    // the third.
    const int before = documentsCompleted_;
    Form1->Browser().Navigate(address);
    ASSERT_TRUE(WaitUntil([&] { return documentsCompleted_ > before; })) << "no document-complete for " << address;
    // The page fitting's reply comes after the completion.
    Pump(std::chrono::milliseconds(100));
}

std::string FormFixture::EvalInPage(const std::string& script)
{
    struct Result {
        bool done = false;
        std::string text;
    } result;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(Form1->WebBrowser1), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (error) {
                // A script that throws does not fail the test by itself; its message comes back as
                // text.
                r->text = std::string("error: ") + error->message;
                g_error_free(error);
            } else {
                // Converts as JavaScript's String() does, so 1+1 gives "2" and a missing value
                // "undefined".
                toolkit::GCharPtr text(jsc_value_to_string(value));
                r->text = text.get();
                g_object_unref(value);
            }
            r->done = true;
        },
        &result);
    EXPECT_TRUE(WaitUntil([&] { return result.done; })) << "no answer to " << script;
    return result.text;
}

void FormFixture::ReadOnce()
{
    // Calls the click handler directly, without X input, then pumps until no readout is pending.
    Form1->Button_GetLLClick(nullptr);
    EXPECT_TRUE(WaitUntil([] { return !Form1->ReadoutPending(); }));
}

}  // namespace testing_support
