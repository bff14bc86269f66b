// The program: one copy per session, its start-up, the main
// window and its message loop.
#include "app/InstanceGuard.h"
#include "app/LastResort.h"
#include "app/Startup.h"
#include "toolkit/Application.h"
#include "ui/Unit1.h"

using toolkit::Application;

int main()
{
    // Steps 1-3: a second copy, or no guard at all, ends here, silently.
    switch (app::AcquireInstanceGuard(g_get_user_runtime_dir(), "xxxxxxxxxxx")) {
    case app::GuardResult::Acquired: break;
    case app::GuardResult::AlreadyRunning: g_debug("another copy is running: this one ends"); return 0;
    case app::GuardResult::Unavailable: g_debug("the single-copy guard cannot be taken: ending"); return 0;
    }

    return app::RunWithLastResort([] {
        app::Start();
        Application.CreateForm(Form1);
        Application.Run();
    });
}
