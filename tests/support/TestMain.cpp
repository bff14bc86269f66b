// Shared entry of the test programs: the program's own start-up on the
// test display, then the tests.
#include "app/Startup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    app::Start();
    const int failed = RUN_ALL_TESTS();
    // Passed with skips: ctest reports the program as skipped (kSkipped is
    // its SKIP_RETURN_CODE), so no skip passes unseen.
    constexpr int kSkipped = 77;
    if (!failed && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkipped;
    return failed;
}
