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
    if (app::AcquireInstanceGuard(g_get_user_runtime_dir(), "xxxxxxxxxxx") != app::GuardResult::Acquired) return 0;

    return app::RunWithLastResort([] {
        app::Start();
        Application.CreateForm(Form1);
        Application.Run();
    });
}
