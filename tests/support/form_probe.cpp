// The program's main window, started in a process of its own on a fixture
// address: it ends once the page's title reads "done" (exit 0), or after
// 20 s (exit 1). Tests run it twice in one session to see what a page
// keeps from one start of the program to the next.
#include "app/Startup.h"
#include "toolkit/Application.h"
#include "ui/Unit1.h"

#include <cstdio>

using toolkit::Application;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
        return 2;
    }
    // Where the program would keep anything: under its own name.
    g_set_prgname("talvoren");
    app::Start();
    Application.OnException = [](std::exception_ptr error) {
        std::fprintf(stderr, "%s\n", toolkit::ExceptionMessage(error).c_str());
    };
    Application.CreateForm(Form1);
    gtk_window_present(Form1->Window());
    Form1->Browser().Navigate(argv[1]);
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    auto done = [] { return g_strcmp0(webkit_web_view_get_title(WEBKIT_WEB_VIEW(Form1->WebBrowser1)), "done") == 0; };
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    const bool finished = done();
    delete Form1;
    Form1 = nullptr;
    return finished ? 0 : 1;
}
