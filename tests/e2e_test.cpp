// The built program as a user meets it: started in a desktop session of its
// own, its window found by name, clicked with the X pointer; its clipboard,
// the browser it hands pages to, its exit status and its single instance.
#include "BuildConfig.h"
#include "Desktop.h"
#include "Layout.h"
#include "Program.h"
#include "Pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include <sys/prctl.h>
#include <sys/wait.h>

// After gtest: Xlib's macros would rename parts of it.
#include "X11.h"
#include <X11/Xutil.h>

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const Point kLoadMap = CentreOf("Button_LoadMap");
const Point kCopy = CentreOf("Button4");
const Point kPlaceName = CentreOf("Edit_City");
const Point kUpdate = CentreOf("Button2");
const Point kExit = CentreOf("Button1");
const Point kMapOrigin = OriginOf("WebBrowser1");
const int kMapWidth = PlacementOf("WebBrowser1").width, kMapHeight = PlacementOf("WebBrowser1").height;

// Colours of the screen inside the program's window, on a coarse grid.
std::vector<unsigned long> MapPixels(const std::string& window)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(display, std::stoul(window), DefaultRootWindow(display), kMapOrigin.x, kMapOrigin.y, &x, &y,
                          &child);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, kMapWidth, kMapHeight, AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (!image) return pixels;
    for (int py = 0; py < kMapHeight; py += 8)
        for (int px = 0; px < kMapWidth; px += 8) pixels.push_back(XGetPixel(image, px, py) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

// The world is drawn when sea and land each cover much of the view.
bool WorldDrawn(const std::string& window)
{
    const auto pixels = MapPixels(window);
    const auto share = [&](unsigned long colour) {
        return double(std::count(pixels.begin(), pixels.end(), colour)) / double(std::max<size_t>(pixels.size(), 1));
    };
    return share(0xd3e6f1) > 0.1 && share(0xf7f4ec) > 0.1;
}

// Copies with "复制经纬度坐标" until the clipboard holds "lng,lat" within
// `tolerance` of the given point; `copied` gets what it held last.
bool CopiedNear(const std::string& window, double lng, double lat, double tolerance, std::string& copied)
{
    const std::regex pattern(R"((-?\d{1,3}\.\d{6}),(-?\d{1,2}\.\d{6}))");
    return WaitUntil([&] {
        ClickAt(window, kCopy);
        copied = ReadClipboard();
        std::smatch m;
        if (std::regex_match(copied, m, pattern) && std::abs(std::stod(m[1]) - lng) <= tolerance &&
            std::abs(std::stod(m[2]) - lat) <= tolerance)
            return true;
        Pump(200ms);
        return false;
    }, 10s);
}

// While it lives, processes orphaned below this one become its children
// (PR_SET_CHILD_SUBREAPER), so that a test can wait for all of them.
class Orphans {
public:
    Orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Orphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    Orphans(const Orphans&) = delete;
    Orphans& operator=(const Orphans&) = delete;

    // Reaps them until none is left.
    bool AllEnded(std::chrono::milliseconds timeout) const
    {
        return WaitUntil([] {
            pid_t pid;
            while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
            }
            return pid < 0 && errno == ECHILD;
        }, timeout);
    }
};

class EndToEnd : public ::testing::Test {
protected:
    Session session;
};

// ---- picking and copying -----------------------------------------------------

TEST_F(EndToEnd, APointPickedOnTheMapIsCopiedAsLngCommaLat)
{
    Program program(session);
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    std::string geometry;
    ASSERT_EQ(RunWhilePumping({"xdotool", "getwindowgeometry", "--shell", window}, &geometry), 0);
    EXPECT_NE(geometry.find("WIDTH=699\nHEIGHT=666"), std::string::npos) << geometry;

    ClickAt(window, kLoadMap);
    ASSERT_TRUE(WaitUntil([&] { return WorldDrawn(window); }, 40s)) << "the world map never appeared";
    Screenshot("e2e-world.png");

    // The first view is centred on 30°N 60°E; a pixel is about a third of a degree.
    ClickAt(window, {kMapOrigin.x + kMapWidth / 2, kMapOrigin.y + kMapHeight / 2});
    std::string copied;
    EXPECT_TRUE(CopiedNear(window, 60, 30, 1, copied)) << "clipboard: '" << copied << "'";
    Screenshot("e2e-picked.png");
    EXPECT_TRUE(std::regex_match(copied, std::regex(R"(\d{2}\.\d{6},\d{2}\.\d{6})"))) << "clipboard: '" << copied << "'";
}

TEST_F(EndToEnd, APlaceTypedAndEnteredIsFoundAndCopied)
{
    Program program(session);
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    ClickAt(window, kLoadMap);
    ASSERT_TRUE(WaitUntil([&] { return WorldDrawn(window); }, 40s)) << "the world map never appeared";

    ClickAt(window, kPlaceName);
    Xdotool({"type", "--delay", "30", "Paris"});
    Xdotool({"key", "Return"});
    std::string copied;
    EXPECT_TRUE(CopiedNear(window, 2.35, 48.85, 0.05, copied)) << "clipboard: '" << copied << "'";
    EXPECT_TRUE(std::regex_match(copied, std::regex(R"(2\.\d{6},48\.\d{6})"))) << "clipboard: '" << copied << "'";
}

// ---- the update page ---------------------------------------------------------

TEST_F(EndToEnd, SoftwareUpdateHandsTheUpdatePageToTheDefaultBrowserOncePerPress)
{
    const fs::path opened = session.root / "opened.txt";
    const fs::path recorder = session.root / "record.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(session.root / "data/applications/recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n";
    std::ofstream(session.root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/http=recorder.desktop\n";

    Orphans orphans;
    Program program(session);
    const std::string window = program.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";
    for (size_t press = 1; press <= 2; ++press) {
        ClickAt(window, kUpdate);
        EXPECT_TRUE(WaitUntil([&] { return Lines(ReadFile(opened)).size() >= press; }, 15s)) << ReadFile(opened);
    }
    EXPECT_TRUE(program.Running());
    // Once the program and all it started have ended, no launch is still to come.
    ClickAt(window, kExit);
    ASSERT_TRUE(program.Exited());
    ASSERT_TRUE(orphans.AllEnded(30s)) << "processes the program started did not end";
    const std::vector<std::string> want(2, "https://www.orvinta.example/?v=Talvoren" TALVOREN_VERSION);
    EXPECT_EQ(Lines(ReadFile(opened)), want);
}

// ---- ending ------------------------------------------------------------------

// What a window manager sends when its close box is pressed; it only does
// so for a window that asks for it.
void PressCloseBox(const std::string& id)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const Window window = std::stoul(id);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* listed = nullptr;
    int count = 0;
    bool asks = false;
    if (XGetWMProtocols(display, window, &listed, &count)) {
        asks = std::find(listed, listed + count, deleteWindow) != listed + count;
        XFree(listed);
    }
    ASSERT_TRUE(asks) << "the window does not take WM_DELETE_WINDOW";
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST_F(EndToEnd, ExitAndTheCloseBoxEndTheProgramWithZero)
{
    const std::pair<const char*, void (*)(const std::string&)> ways[] = {
        {"退出", [](const std::string& window) { ClickAt(window, kExit); }},
        {"close box", PressCloseBox},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        Program program(session);
        const std::string window = program.AwaitWindow();
        ASSERT_FALSE(window.empty()) << "no window";
        close(window);
        ASSERT_TRUE(program.Exited()) << "still running";
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(WaitUntil([] { return WindowCount() == 0; }, 5s)) << "the window stayed";
    }
}

// ---- one copy per session ------------------------------------------------------

TEST_F(EndToEnd, ASecondCopyEndsWithoutAWindowAndOneAfterTheFirstStarts)
{
    auto first = std::make_unique<Program>(session);
    const std::string window = first->AwaitWindow();
    ASSERT_FALSE(window.empty()) << "no window";

    MapWatch maps;
    Program second(session);
    ASSERT_TRUE(second.Exited()) << "the second copy kept running";
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_EQ(maps.MainWindowsMapped(), 0u) << "the second copy showed a window";
    EXPECT_EQ(WindowCount(), 1u);
    EXPECT_TRUE(first->Running());

    ClickAt(window, kExit);
    ASSERT_TRUE(first->Exited());
    EXPECT_EQ(first->ExitCode(), 0);

    Program third(session);
    EXPECT_FALSE(third.AwaitWindow().empty()) << "no window after the first had ended";
    EXPECT_EQ(WindowCount(), 1u);
    EXPECT_TRUE(third.Running());
}

TEST_F(EndToEnd, TwentyAtOnceLeaveExactlyOneWindow)
{
    MapWatch maps;
    std::vector<std::unique_ptr<Program>> programs;
    for (int i = 0; i < 20; ++i) programs.push_back(std::make_unique<Program>(session));
    auto running = [&] {
        return std::count_if(programs.begin(), programs.end(), [](const auto& p) { return p->Running(); });
    };
    EXPECT_TRUE(WaitUntil([&] { return running() <= 1; }, 60s)) << running() << " still running";
    EXPECT_EQ(running(), 1);
    const Program* survivor = nullptr;
    for (const auto& p : programs) {
        if (p->Running())
            survivor = p.get();
        else
            EXPECT_EQ(p->ExitCode(), 0);
    }
    ASSERT_NE(survivor, nullptr);
    EXPECT_FALSE(survivor->AwaitWindow().empty());
    // Every other copy has ended: a window any of them showed, even for a
    // moment, has been reported by now.
    EXPECT_EQ(maps.MainWindowsMapped(), 1u);
    EXPECT_EQ(WindowCount(), 1u);
}

}  // namespace
