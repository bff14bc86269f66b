#include "app/Startup.h"

#include "app/Resources.h"
#include "app/RenderingPolicy.h"
#include "bridge/WebBrowser.h"
#include "toolkit/Application.h"
#include "toolkit/Resources.h"
#include "toolkit/Styles.h"

namespace app {

void Start()
{
    talvoren_register_resource();
    // The program's name for the desktop: what screen readers call it
    // ("Unnamed" otherwise) and its window class.
    g_set_prgname("talvoren");
    ApplyRenderingPolicy();
    toolkit::Application.Initialize();
    bridge::SetHardwareAccelerationPolicy(ChooseRenderingPolicy().acceleration);
    // The main window is itself the taskbar entry here: nothing to turn on.
    toolkit::TStyleManager::Register("Luna", toolkit::ResourcePath("styles/Luna.css"));
    toolkit::TStyleManager::TrySetStyle("Luna");
    toolkit::Application.Title = "xxxxxxxxxxx";
}

}  // namespace app
