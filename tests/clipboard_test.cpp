// What the built program leaves on the clipboard when it ends: nothing
// without a clipboard manager (X11 selections die with their owner), the
// copied text when a manager takes it over on exit.
#include "Desktop.h"
#include "Layout.h"
#include "Program.h"
#include "Pump.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros would rename parts of it.
#include "X11.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const Point kLongitude = CentreOf("Edit_citylng");
const Point kLatitude = CentreOf("Edit_citylat");
const Point kCopy = CentreOf("Button4");
const Point kExit = CentreOf("Button1");

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

Window SelectionOwner(const char* selection)
{
    return XGetSelectionOwner(XDisplay(), XInternAtom(XDisplay(), selection, False));
}

// The test's own clipboard manager, owning CLIPBOARD_MANAGER while it lives.
class ClipboardManager {
public:
    ClipboardManager() : child_(Argv(), "/") {}

    bool AwaitReady() const
    {
        return WaitUntil([&] { return !child_.Running() || SelectionOwner("CLIPBOARD_MANAGER") != None; }, 10s) &&
               child_.Running();
    }

private:
    // TALVOREN_CLIPBOARD_LOG=1 makes it log what is asked of it.
    static std::vector<std::string> Argv()
    {
        const char* log = std::getenv("TALVOREN_CLIPBOARD_LOG");
        if (log && *log) return {CLIPBOARD_MANAGER_BINARY, "-v"};
        return {CLIPBOARD_MANAGER_BINARY};
    }
    Child child_;
};

void TypeInto(const std::string& window, Point box, const std::string& text)
{
    ClickAt(window, box);
    Xdotool({"type", "--delay", "30", text});
    Pump(100ms);
}

// Types the coordinates and copies until the clipboard holds them (the
// last keys may still be on their way); returns what it held last.
std::string TypeAndCopy(const std::string& window, const std::string& lng, const std::string& lat)
{
    TypeInto(window, kLongitude, lng);
    TypeInto(window, kLatitude, lat);
    std::string copied;
    WaitUntil([&] {
        ClickAt(window, kCopy);
        copied = ReadClipboard();
        if (copied == lng + "," + lat) return true;
        Pump(200ms);
        return false;
    }, 10s);
    return copied;
}

constexpr const char* kLng = "116.397128";
constexpr const char* kLat = "39.916527";
const std::string kCopied = std::string(kLng) + "," + kLat;

TEST(Clipboard, WithoutAManagerTheCopyEndsWithTheProgram)
{
    ASSERT_EQ(SelectionOwner("CLIPBOARD_MANAGER"), Window(None)) << "the test's display has a clipboard manager";
    Program program;
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_EQ(TypeAndCopy(window, kLng, kLat), kCopied);

    ClickAt(window, kExit);
    ASSERT_TRUE(program.Exited(15s)) << "still running after 退出";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(SelectionOwner("CLIPBOARD"), Window(None));
    EXPECT_EQ(ReadClipboard(), "");
}

TEST(Clipboard, WithAManagerTheCopyOutlivesTheProgram)
{
    ASSERT_EQ(SelectionOwner("CLIPBOARD_MANAGER"), Window(None)) << "the test's display has a clipboard manager";
    ClipboardManager manager;
    ASSERT_TRUE(manager.AwaitReady()) << "the clipboard manager did not start";
    const Window managerWindow = SelectionOwner("CLIPBOARD_MANAGER");

    Program program;
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_EQ(TypeAndCopy(window, kLng, kLat), kCopied);
    EXPECT_NE(SelectionOwner("CLIPBOARD"), managerWindow);

    ClickAt(window, kExit);
    ASSERT_TRUE(program.Exited(15s)) << "still running after 退出";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(SelectionOwner("CLIPBOARD"), managerWindow) << "the manager never took the clipboard over";
    EXPECT_EQ(ReadClipboard(), kCopied);
}

TEST(Clipboard, WithAManagerEmptyBoxesLeaveTheComma)
{
    ASSERT_EQ(SelectionOwner("CLIPBOARD_MANAGER"), Window(None)) << "the test's display has a clipboard manager";
    ClipboardManager manager;
    ASSERT_TRUE(manager.AwaitReady()) << "the clipboard manager did not start";

    Program program;
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ClickAt(window, kCopy);
    ASSERT_TRUE(WaitUntil([] { return ReadClipboard() == ","; }, 10s)) << "clipboard: '" << ReadClipboard() << "'";

    ClickAt(window, kExit);
    ASSERT_TRUE(program.Exited(15s)) << "still running after 退出";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(ReadClipboard(), ",");
}

}  // namespace
