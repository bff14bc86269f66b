// A long run of readouts and searches must not grow the window's memory.
//
// A program of its own: the replies are values of a script context in our
// process, and its collector paces itself by the heap it found at the last
// collection. After another test's megabyte values the next collection can
// be more than ten megabytes of replies away, which a per-readout bound
// cannot tell from a leak.
#include "FixturePages.h"
#include "FormFixture.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator figures (sanitizer/allocator_interface.h,
// which GCC does not ship).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <vector>

using namespace testing_support;

namespace {

class MemoryTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        server.Page("/map", Page(kControls));
    }
};

TEST_F(MemoryTest, TenThousandReadoutsAndAThousandSearchesDoNotGrowMemory)
{
    Load(server.Url("/map"));
    EvalInPage("citylng.value = '116.397128'; citylat.value = '39.916527'; 1");
    // The sanitized build's allocator serves every allocation itself and
    // keeps its own figures; malloc's would see none of it.
#if defined(__SANITIZE_ADDRESS__)
    auto heap = [] { return __sanitizer_get_current_allocated_bytes(); };
#else
    auto heap = [] { return mallinfo2().uordblks; };
#endif
    int searched = 0;
    auto run = [&](int readouts, int searches) {
        for (int i = 0; i < readouts; ++i) ReadOnce();
        for (int i = 0; i < searches; ++i) {
            gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), i % 2 ? "北京" : "Paris");
            Form1->Button_ChaClick(nullptr);
        }
        searched += searches;
        ASSERT_TRUE(WaitUntil([&] { return EvalInPage("log.length") == std::to_string(searched); }));
    };
    run(1000, 100);  // warm up caches and pools
    // Replies are values of a script context in our process, freed when its
    // collector runs, so a few megabytes come and go between samples: the
    // lower of two samples at each end is compared, and anything kept per
    // readout (1 KiB would be 8 MiB here) still shows. Leaks as such are the
    // sanitized run's to find.
    std::vector<size_t> samples;
    for (int chunk = 0; chunk < 10; ++chunk) {
        run(1000, 100);
        samples.push_back(heap());
    }
    const size_t before = std::min(samples[0], samples[1]);
    const size_t after = std::min(samples[8], samples[9]);
    EXPECT_EQ(EvalInPage("log.length"), "1100");
    EXPECT_LT(after, before + 6 * 1024 * 1024) << "heap grew from " << before << " to " << after;
    EXPECT_TRUE(errors.empty());
}

}  // namespace
