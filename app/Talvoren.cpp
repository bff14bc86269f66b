// The program: one copy per session, the style, the title, the main
// window and its message loop.
#include "app/InstanceGuard.h"
#include "app/LastResort.h"
#include "app/Resources.h"
#include "bridge/RenderingPolicy.h"
#include "toolkit/Application.h"
#include "toolkit/Styles.h"
#include "ui/Unit1.h"

#include <stdexcept>

using toolkit::Application;

int main()
{
    // Steps 1-3: a second copy, or no guard at all, ends here, silently.
    if (app::AcquireInstanceGuard(g_get_user_runtime_dir(), "xxxxxxxxxxx") != app::GuardResult::Acquired) return 0;

    return app::RunWithLastResort([] {
        talvoren_register_resource();
        Application.Initialize();
        bridge::ApplyRenderingPolicy();
        // The main window is itself the taskbar entry here: nothing to turn on.
        toolkit::TStyleManager::Register("Luna", "/org/orvinta/Talvoren/styles/Luna.css");
        toolkit::TStyleManager::TrySetStyle("Luna");
        Application.Title = "xxxxxxxxxxx";
        Application.CreateForm(Form1);
        Application.Run();
    });
}
