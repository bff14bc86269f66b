// Shared entry of the test programs: the program's own start-up on the
// test display, then the tests.
#include "app/Startup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    app::Start();
    return RUN_ALL_TESTS();
}
