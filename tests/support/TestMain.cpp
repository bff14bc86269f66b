// Shared entry of the test programs: GTK on the test display, the
// program's resources and its visual style, then the tests.
#include "app/Resources.h"
#include "bridge/RenderingPolicy.h"
#include "toolkit/Application.h"
#include "toolkit/Styles.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    talvoren_register_resource();
    toolkit::Application.Initialize();
    bridge::ApplyRenderingPolicy();
    toolkit::TStyleManager::Register("Luna", "/org/orvinta/Talvoren/styles/Luna.css");
    toolkit::TStyleManager::TrySetStyle("Luna", false);
    toolkit::Application.Title = "xxxxxxxxxxx";
    return RUN_ALL_TESTS();
}
