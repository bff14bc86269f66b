// What a hostile or broken page, a dying page process or odd input must
// not do: open anything, grant anything, pile up readouts, hang the
// window, lose text, or grow memory.
#include "Desktop.h"
#include "FixturePages.h"
#include "FormFixture.h"
#include "MessageBoxes.h"
#include "PageCalls.h"
#include "Program.h"
#include "SiteOverride.h"
#include "bridge/MapPage.h"
#include "toolkit/EditBuffer.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace testing_support;

namespace {

class ReliabilityTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        server.Page("/map", Page(kControls));
    }
    guint Toplevels() const { return g_list_model_get_n_items(gtk_window_get_toplevels()); }
};

// ---- odd values ------------------------------------------------------------------

TEST_F(ReliabilityTest, AnyValueIsHeldAndCopiedWhole)
{
    const std::string megabyte(1 << 20, 'x');
    const std::string quarter(200 * 1024, 'q');
    const struct {
        const char* name;
        const char* script;  // sets citylng in the page
        std::string shown;
    } cases[] = {
        {"a megabyte", "citylng.value = 'x'.repeat(1 << 20)", megabyte},
        {"200 KiB", "citylng.value = 'q'.repeat(200 * 1024)", quarter},
        // A text area hands CR LF over as LF.
        {"line breaks and controls", "citylng.value = 'a\\r\\nb\\u0001\\u007f\\tc'", "a\nb\x01\x7f\tc"},
        {"outside the BMP", "citylng.value = '😀𝄞'", "😀𝄞"},
        {"a comma", "citylng.value = '116,397128'", "116,397128"},
        // What UTF-8 text cannot carry is replaced, the rest kept.
        {"a NUL", "citylng.value = 'a\\u0000b'", "a\uFFFDb"},
        {"a lone surrogate", "citylng.value = 'ab\\uD800cd\\uDC00'", "ab\uFFFDcd\uFFFD"},
    };
    // A text area keeps line breaks, which an input's value would drop.
    server.Page("/area", Page("<textarea id=citylng></textarea><input id=citylat value=39.9>"));
    Load(server.Url("/area"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EvalInPage(std::string(c.script) + "; 1");
        ReadOnce();
        EXPECT_TRUE(Text(Form1->Edit_citylng) == c.shown) << Text(Form1->Edit_citylng).size() << " bytes shown";
        toolkit::Click(GTK_WIDGET(Form1->Button4));
        EXPECT_TRUE(Text(Form1->Edit_copystr) == c.shown + ",39.9") << Text(Form1->Edit_copystr).size() << " bytes";
        // GTK 4.8 stalls on X11's incremental transfers (over 256 KiB), so
        // other programs get the text whole only below that.
        if (c.shown.size() < 256 * 1024) {
            EXPECT_TRUE(ReadClipboard() == c.shown + ",39.9");
        }
    }
    EXPECT_TRUE(errors.empty());
}

// A box shows only the beginning of a long value, so that a value of
// megabytes changing in the page costs the window no more than one of a
// few thousand characters; the value is held, copied and copied from the
// box whole.
TEST_F(ReliabilityTest, ABoxShowsTheBeginningOfAVeryLongValueAndCopiesItWhole)
{
    const guint shown = toolkit::kShownCharacters;
    server.Page("/area", Page("<textarea id=citylng hidden></textarea><input id=citylat value=39.9>"));
    Load(server.Url("/area"));
    const struct {
        const char* name;
        std::string value;
        bool readable;  // by other programs: X11 stalls GTK 4.8 over 256 KiB
    } cases[] = {
        {"ten megabytes", std::string(10 << 20, 'm'), false},
        {"just over what is shown", std::string(shown + 4464, 'j'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EvalInPage("citylng.value = '" + c.value.substr(0, 1) + "'.repeat(" + std::to_string(c.value.size()) + "); 1");
        ReadOnce();
        EXPECT_TRUE(Text(Form1->Edit_citylng) == c.value) << Text(Form1->Edit_citylng).size() << " bytes held";
        EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(Form1->Edit_citylng))), c.value.substr(0, shown));
        toolkit::Click(GTK_WIDGET(Form1->Button4));
        EXPECT_TRUE(Text(Form1->Edit_copystr) == c.value + ",39.9") << Text(Form1->Edit_copystr).size() << " bytes";
        if (!c.readable) continue;
        // All the box shows, selected and copied as the user would.
        GtkWidget* text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(Form1->Edit_citylng)));
        gtk_editable_select_region(GTK_EDITABLE(Form1->Edit_citylng), 0, -1);
        gtk_widget_activate_action(text, "clipboard.copy", nullptr);
        EXPECT_TRUE(ReadClipboard() == c.value) << ReadClipboard().size() << " bytes on the clipboard";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReliabilityTest, PlaceNamesOfAnyLengthAndShapeArriveExactly)
{
    Load(server.Url("/map"));
    std::string longName;
    for (int i = 0; i < 50000; ++i) longName += "a地";
    const std::string names[] = {"'\"\\</script>`${1}`", "\u2028\u2029", longName};
    int searches = 0;
    for (const auto& name : names) {
        gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), name.c_str());
        ASSERT_TRUE(Text(Form1->Edit_City) == name) << Text(Form1->Edit_City).size() << " bytes held";
        toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
        ++searches;
        ASSERT_TRUE(WaitUntil([&] { return EvalInPage("log.length") == std::to_string(searches); }));
    }
    EXPECT_EQ(EvalInPage("log[0]"), names[0]);
    EXPECT_EQ(EvalInPage("log[1]"), names[1]);
    EXPECT_EQ(EvalInPage("log[2] === 'a地'.repeat(50000)"), "true");
    EXPECT_TRUE(errors.empty());
}

// ---- pages that misbehave --------------------------------------------------------

TEST_F(ReliabilityTest, RestlessPagesNeitherPileUpReadoutsNorRaiseErrors)
{
    server.Page("/other", Page(kControls));
    const struct {
        const char* name;
        const char* script;
    } pages[] = {
        {"reloads every 100 ms", "setTimeout(() => location.reload(), 100)"},
        {"navigates away", "setTimeout(() => { location.href = '/other'; }, 300)"},
        {"replaces its elements", R"(setInterval(() => {
             const old = document.getElementById('citylng'); old.remove();
             setTimeout(() => { const e = document.createElement('input'); e.id = 'citylng'; e.value = '1';
                                document.body.append(e); }, 20); }, 50))"},
        {"blocks for seconds", "setTimeout(() => { const t = Date.now(); while (Date.now() - t < 2500) {} }, 100)"},
    };
    // Readouts on their way to the page: one for the page shown, and one
    // superseded by a newer page may still be under way.
    int most = 0;
    int index = 0;
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        const std::string path = "/restless" + std::to_string(index++);
        server.Page(path, Page(std::string(kControls) + "<script>" + p.script + "</script>"));
        Form1->Browser().Navigate(server.Url(path));
        // The timer keeps clicking; the window keeps answering.
        for (int i = 0; i < 30; ++i) {
            Form1->Button_GetLLClick(nullptr);
            Pump(std::chrono::milliseconds(100));
            most = std::max(most, PageCalls(bridge::ReadoutScript()).Outstanding());
        }
    }
    EXPECT_LE(most, 2) << "readouts piled up in the page";
    Load(server.Url("/other"));
    EvalInPage("citylng.value = 'settled'; 1");
    EXPECT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylng) == "settled"; }, std::chrono::seconds(8)));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReliabilityTest, NothingOpensNothingIsGrantedNothingIsDownloaded)
{
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::string downloadDir = downloads ? downloads : std::string(g_get_home_dir()) + "/Downloads";
    auto filesIn = [](const std::string& dir) {
        std::error_code ec;
        int count = 0;
        for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec))
            ++count;
        return count;
    };
    const int filesBefore = filesIn(downloadDir);
    server.Page("/file.bin", std::string(4096, 'z'), "application/octet-stream");
    server.Page("/pushy", Page(std::string(kControls) + R"(<a id=dl href="/file.bin" download>f</a><script>
        window.results = {};
        let rounds = 0;
        const timer = setInterval(() => {
            window.open('/popup' + rounds); alert('a'); confirm('c'); prompt('p');
            if (++rounds === 20) clearInterval(timer);
        }, 10);
        navigator.geolocation.getCurrentPosition(() => results.geo = 'granted', e => results.geo = 'denied');
        Notification.requestPermission().then(p => results.notify = p);
        navigator.mediaDevices && navigator.mediaDevices.getUserMedia({video: true})
            .then(() => results.camera = 'granted', () => results.camera = 'denied');
        document.documentElement.requestFullscreen().then(() => results.full = 'yes', () => results.full = 'no');
        document.getElementById('dl').click();
        setTimeout(() => { window.print(); location.href = '/file.bin'; }, 300);
    </script>)"));
    const guint before = Toplevels();
    Load(server.Url("/pushy"));
    // Every request is answered, and answered no.
    EXPECT_TRUE(WaitUntil([&] { return EvalInPage("Object.keys(results).length") == "4"; }))
        << EvalInPage("JSON.stringify(results)");
    EXPECT_EQ(EvalInPage("results.geo"), "denied");
    EXPECT_EQ(EvalInPage("results.notify"), "denied");
    EXPECT_EQ(EvalInPage("results.camera"), "denied");
    EXPECT_EQ(EvalInPage("results.full"), "no");
    Pump(std::chrono::milliseconds(2500));  // for windows, prints and downloads that are not to come
    EXPECT_EQ(Toplevels(), before);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(server.WasRequested("/popup" + std::to_string(i)));
    EXPECT_EQ(filesIn(downloadDir), filesBefore);
    // Still the same page, and still usable.
    EXPECT_EQ(EvalInPage("location.pathname"), "/pushy");
    EvalInPage("citylng.value = '8'; 1");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "8");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReliabilityTest, APageThatFailsWithoutEndOpensOneErrorBoxAtATime)
{
    // Every load fails the body fitting (a frameset has no BODY), six times a second.
    server.Page("/storm", "<!doctype html><meta http-equiv=refresh content=0>"
                          "<frameset cols=*><frame src=about:blank></frameset>");
    toolkit::Application.OnException = nullptr;  // the real boxes
    const guint before = Toplevels();
    struct Sample {
        guint most;
        guint (*count)();
    } sample{before, [] { return g_list_model_get_n_items(gtk_window_get_toplevels()); }};
    // Counted from inside the boxes' own loops too.
    const guint sampler = g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* s = static_cast<Sample*>(data);
        s->most = std::max(s->most, s->count());
        return G_SOURCE_CONTINUE;
    }, &sample);
    const gint64 start = g_get_monotonic_time();
    {
        // The user reads the first box for three seconds, later ones at once.
        MessageBoxWatcher watcher([&] { return g_get_monotonic_time() - start > 3 * G_USEC_PER_SEC; });
        Form1->Browser().Navigate(server.Url("/storm"));
        Pump(std::chrono::seconds(8));
        Load(server.Url("/map"));  // the user opens another page, and the storm ends
        Pump(std::chrono::milliseconds(500));
        ASSERT_FALSE(watcher.Seen().empty());
        EXPECT_LE(watcher.Seen().size(), 2u) << "boxes came back as fast as the page failed";
        for (const auto& box : watcher.Seen()) EXPECT_EQ(box.text, watcher.Seen().front().text);
    }
    g_source_remove(sampler);
    EXPECT_EQ(sample.most, before + 1) << "error boxes were stacked";
    EXPECT_EQ(Toplevels(), before);
    // And the window works as before.
    toolkit::Application.OnException = [this](std::exception_ptr e) { errors.push_back(toolkit::ExceptionMessage(e)); };
    EvalInPage("citylng.value = '3'; 1");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "3");
}

TEST_F(ReliabilityTest, SearchesOwedByAStuckPageAreDroppedWhenTheMapReplacesIt)
{
    const SiteOverride site({"http", "www." + server.HostPort()});
    server.Page(bridge::kMapPagePath, Page(kControls));
    server.Page("/stuck", Page(std::string(kControls) + "<script>setTimeout(() => { while (true) {} }, 800);</script>"));
    Load(server.Url("/stuck"));
    Pump(std::chrono::milliseconds(1000));
    toolkit::Application.OnException = nullptr;  // the real boxes
    MessageBoxWatcher watcher;
    for (int i = 0; i < 3; ++i) Form1->Button_ChaClick(nullptr);
    Pump(std::chrono::milliseconds(3500));  // the page now owes its answers too long
    Form1->Button_LoadMapClick(nullptr);
    EXPECT_TRUE(WaitUntil([&] { return server.WasRequested(bridge::kMapPagePath); }, std::chrono::seconds(5)))
        << "the map was not asked for";
    EXPECT_TRUE(WaitUntil([&] { return EvalInPage("location.pathname") == bridge::kMapPagePath; }));
    EvalInPage("citylng.value = '4'; 1");
    EXPECT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylng) == "4"; }, std::chrono::seconds(5)));
    for (const auto& box : watcher.Seen()) ADD_FAILURE() << "error box: " << box.text;
}

// A page stuck in a script holds back every load its process is given: the
// press ends that process however soon after the page's last calls it comes,
// and the map loads in a fresh one within 5 s, with no box.
TEST_F(ReliabilityTest, AStuckPageGivesWayToTheMapHoweverSoonThePressComes)
{
    const SiteOverride site({"http", "www." + server.HostPort()});
    server.Page(bridge::kMapPagePath, Page(kControls));
    server.Page("/stuck", Page(std::string(kControls) + "<script>setTimeout(() => { while (true) {} }, 800);</script>"));
    toolkit::Application.OnException = nullptr;  // the real boxes
    MessageBoxWatcher watcher;
    const auto mapRequests = [&] {
        return std::count(server.Requests().begin(), server.Requests().end(), bridge::kMapPagePath);
    };
    for (const int afterSearches : {0, 1000, 2000, 4000}) {
        SCOPED_TRACE("pressed " + std::to_string(afterSearches) + " ms after the searches");
        Load(server.Url("/stuck"));
        Pump(std::chrono::milliseconds(1000));  // stuck now
        for (int i = 0; i < 2; ++i) Form1->Button_ChaClick(nullptr);
        Pump(std::chrono::milliseconds(afterSearches));
        const auto asked = mapRequests();
        const int completed = DocumentsCompleted();
        Form1->Button_LoadMapClick(nullptr);
        // Within the 5 s bound, with as much again to spare for a slow machine.
        EXPECT_TRUE(WaitUntil([&] { return mapRequests() > asked && DocumentsCompleted() > completed; },
                              std::chrono::seconds(10)))
            << "the stuck page held the map back";
        if (mapRequests() == asked) continue;  // the page still sticks; asking it would wait too
        EXPECT_EQ(EvalInPage("location.pathname"), bridge::kMapPagePath);
        EvalInPage("citylng.value = '" + std::to_string(afterSearches) + "'; 1");
        EXPECT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylng) == std::to_string(afterSearches); }));
    }
    for (const auto& box : watcher.Seen()) ADD_FAILURE() << "error box: " << box.text;
}

TEST_F(ReliabilityTest, AMapAddressThatAnswersWhatTheViewCannotShowGetsTheShippedPage)
{
    const SiteOverride site({"http", "www." + server.HostPort()});
    const std::string path = bridge::kMapPagePath;
    const struct {
        const char* name;
        std::function<void()> serve;
    } answers[] = {
        {"an attachment", [&] {
             server.Page(path, Page(kControls));
             server.Header(path, "Content-Disposition", "attachment; filename=map.html");
         }},
        {"bytes", [&] { server.Page(path, std::string(2048, 'z'), "application/octet-stream"); }},
        {"a type nobody knows", [&] { server.Page(path, "zzz", "application/x-unknown-to-all"); }},
        {"no content", [&] { server.Status(path, 204); }},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        Load(server.Url("/map"));
        answer.serve();
        Form1->Button_LoadMapClick(nullptr);
        // The shipped page, at the map address.
        EXPECT_TRUE(WaitUntil([&] { return EvalInPage("String(!!document.getElementById('crs'))") == "true"; },
                              std::chrono::seconds(8)));
        EXPECT_EQ(EvalInPage("location.pathname"), path);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReliabilityTest, TheContextMenuOffersOnlyEditingAndNothingThatNavigates)
{
    server.Page("/menu", Page(std::string(kControls) + R"(
        <a id=link href="/elsewhere" style="position:absolute;left:20px;top:120px">a link</a>
        <p id=words style="position:absolute;left:20px;top:170px;margin:0">some words</p>
        <script>window.menus = 0; document.addEventListener('contextmenu', () => ++menus);</script>)"));
    Load(server.Url("/menu"));
    // What the menu would show, recorded instead of shown.
    struct Seen {
        int menus = 0;
        std::vector<std::string> labels;
        toolkit::GObjectPtr<GAction> copy;
    } seen;
    const gulong handler = g_signal_connect(
        Form1->WebBrowser1, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                                                          Seen* seen) -> gboolean {
            ++seen->menus;
            seen->labels.clear();
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
                // Each item's action, named for the editing command it runs.
                GAction* action = webkit_context_menu_item_get_gaction(WEBKIT_CONTEXT_MENU_ITEM(item->data));
                if (action && g_strcmp0(g_action_get_name(action), "Copy") == 0)
                    seen->copy = toolkit::GObjectPtr<GAction>::Retain(action);
                seen->labels.emplace_back(action ? g_action_get_name(action) : "(no action)");
            }
            return TRUE;
        }),
        &seen);
    auto rightClick = [&](int x, int y) {
        const int before = std::stoi(EvalInPage("menus"));
        const auto [rx, ry] = RootPoint(GTK_WIDGET(Form1->WebBrowser1), x, y);
        Xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", "3"});
        EXPECT_TRUE(WaitUntil([&] { return std::stoi(EvalInPage("menus")) > before; })) << "no right click arrived";
        Pump(std::chrono::milliseconds(200));
    };

    // On a link, on the page: no menu.
    rightClick(30, 128);
    rightClick(300, 300);
    EXPECT_EQ(seen.menus, 0) << "a menu with " << seen.labels.size() << " items";

    // On selected words: copying them, and it works.
    EvalInPage("getSelection().selectAllChildren(words); 1");
    rightClick(40, 178);
    EXPECT_EQ(seen.labels, std::vector<std::string>{"Copy"});
    ASSERT_TRUE(seen.copy);
    g_action_activate(seen.copy.get(), nullptr);
    EXPECT_TRUE(WaitUntil([] { return ReadClipboard() == "some words"; }));
    g_signal_handler_disconnect(Form1->WebBrowser1, handler);
    EXPECT_EQ(EvalInPage("location.pathname"), "/menu");
}

TEST_F(ReliabilityTest, APageThatCannotBeLoadedIsToldInTheProgramsLanguage)
{
    std::string closed;
    {
        FixtureServer gone;
        closed = gone.Url("/a<b>");
    }
    Load(server.Url("/map"));
    EvalInPage("location.href = '" + closed + "'; 1");
    EXPECT_TRUE(WaitUntil([&] { return EvalInPage("document.title") == "无法打开此页面"; }))
        << EvalInPage("document.body.innerText");
    EXPECT_EQ(EvalInPage("document.body.innerText").rfind("无法打开此页面，请按“打开地图”重新加载地图", 0), 0u);
    EXPECT_EQ(EvalInPage("document.scripts.length"), "0");
    EXPECT_TRUE(errors.empty());
}

// ---- the readout's watcher in the page ------------------------------------------

// Reads the way the 1 Hz timer does: a whole number of seconds after the
// reads before, which the watcher's looks are timed for, and long enough
// after the last read that the page is not asked again once its watcher is
// trusted.
class WatcherTest : public ReliabilityTest {
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);  // every read is the test's
    }
    // Opens `path` and reads it until its watcher is trusted.
    void OpenAndTrust(const std::string& path, const std::string& script)
    {
        Load(server.Url(path));
        EvalInPage(script + "; 1");
        for (int i = 0; i < 3; ++i) {
            lastTick_ = g_get_monotonic_time();
            ReadOnce();
        }
        asked_ = Asked();
    }
    void ReadAsTheTimerDoes()
    {
        WaitForTick(0);
        ReadOnce();
    }
    // Until the watcher has looked for the timer's next read.
    void WaitForLook() { WaitForTick(5); }
    // Readouts sent to the page since it was trusted.
    int AskedSinceTrusted() const { return Asked() - asked_; }
    static int Asked() { return PageCalls(bridge::ReadoutScript()).sent; }

private:
    // Until `early` ms before the timer's next read at least 600 ms away.
    void WaitForTick(int early)
    {
        const gint64 second = G_USEC_PER_SEC, now = g_get_monotonic_time();
        lastTick_ += (now - lastTick_ + 600 * 1000 + early * 1000 + second - 1) / second * second;
        Pump(std::chrono::milliseconds((lastTick_ - early * 1000 - now) / 1000));
    }
    int asked_ = 0;
    gint64 lastTick_ = 0;
};

TEST_F(WatcherTest, WhatAReplacedPageToldIsNeverShown)
{
    server.Page("/next", Page("<input id=citylng value=next><input id=citylat value=next>"));
    OpenAndTrust("/map", "citylng.value = 'first'");
    EvalInPage("citylng.value = 'told'; 1");
    ReadAsTheTimerDoes();
    ASSERT_EQ(Text(Form1->Edit_citylng), "told");
    EXPECT_EQ(AskedSinceTrusted(), 0) << "the page was asked though its watcher had told";
    // The watcher tells of a change; the page is replaced before the next read.
    EvalInPage("citylng.value = 'gone'; 1");
    WaitForLook();
    std::vector<std::string> shown;
    const gulong handler = g_signal_connect(Form1->Edit_citylng, "changed",
                                            G_CALLBACK(+[](GtkEditable* box, std::vector<std::string>* seen) {
                                                seen->emplace_back(gtk_editable_get_text(box));
                                            }),
                                            &shown);
    Load(server.Url("/next"));
    ReadAsTheTimerDoes();
    ReadAsTheTimerDoes();
    g_signal_handler_disconnect(Form1->Edit_citylng, handler);
    EXPECT_EQ(shown, std::vector<std::string>{"next"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(WatcherTest, AnElementRemovedAfterItWasToldIsAFailedReadUntilItComesBack)
{
    OpenAndTrust("/map", "citylng.value = '5'; citylat.value = '6'");
    ASSERT_EQ(Text(Form1->Edit_citylat), "6");
    EvalInPage("citylat.remove(); 1");
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylat), "typed");
    EvalInPage("citylng.value = '7'; 1");
    ReadAsTheTimerDoes();
    EXPECT_EQ(Text(Form1->Edit_citylng), "7") << "the first box changes without the second";
    EXPECT_EQ(Text(Form1->Edit_citylat), "typed") << "a failed read changed the box";
    EvalInPage("citylng.remove(); 1");
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylng), "typed too");
    ReadAsTheTimerDoes();
    EXPECT_EQ(Text(Form1->Edit_citylng), "typed too") << "a failed read changed the box";
    EvalInPage("for (const id of ['citylng', 'citylat']) { const e = document.createElement('input'); e.id = id;"
               " e.value = id + ' back'; document.body.append(e); } 1");
    ReadAsTheTimerDoes();
    EXPECT_EQ(Text(Form1->Edit_citylng), "citylng back");
    EXPECT_EQ(Text(Form1->Edit_citylat), "citylat back");
    EXPECT_EQ(AskedSinceTrusted(), 0) << "the page was asked though its watcher had told";
    EXPECT_TRUE(errors.empty());
}

TEST_F(WatcherTest, AValueThatComesBackToWhatWasToldBeforeIsShown)
{
    OpenAndTrust("/map", "citylng.value = 'a'");
    EvalInPage("citylng.value = 'b'; 1");
    WaitForLook();  // told
    EvalInPage("citylng.value = 'a'; 1");
    ReadAsTheTimerDoes();
    EXPECT_EQ(Text(Form1->Edit_citylng), "a");
    // And back and forth faster than the watcher looks.
    EvalInPage("citylng.value = 'c'; citylng.value = 'a'; 1");
    ReadAsTheTimerDoes();
    EXPECT_EQ(Text(Form1->Edit_citylng), "a");
    EXPECT_EQ(AskedSinceTrusted(), 0) << "the page was asked though its watcher had told";
}

TEST_F(WatcherTest, AReadOutOfStepWithTheLooksShowsWhatThePageHoldsNow)
{
    OpenAndTrust("/map", "citylng.value = 'before'");
    ReadAsTheTimerDoes();
    ASSERT_EQ(Text(Form1->Edit_citylng), "before");
    WaitForLook();
    EvalInPage("citylng.value = 'now'; 1");
    // As a timer gone out of step with the looks would read, long after the
    // last one.
    Pump(std::chrono::milliseconds(400));
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "now");
    EXPECT_TRUE(errors.empty());
}

// ---- the page process -------------------------------------------------------------

// Web content processes started for this test program (they run in
// their own sandbox, so they are found by name among our descendants).
std::vector<pid_t> WebProcesses()
{
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        names[pid] = line.substr(open + 1, close - open - 1);
        parents[pid] = std::stoi(line.substr(close + 4));
    }
    std::vector<pid_t> found;
    for (const auto& [pid, comm] : names) {
        if (comm.rfind("WebKitWebProces", 0) != 0) continue;
        for (pid_t up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0)
            if (up == getpid()) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

// The page process starts while the window is idle, so the first press
// finds it running; until then the view shows no document, fetches
// nothing and reports nothing, and the press still goes to the blank page
// and then to the map's address.
TEST_F(ReliabilityTest, ThePageProcessStartsBeforeTheFirstPressWithNothingShownOrFetched)
{
    const SiteOverride site({"http", "www." + server.HostPort()});
    server.Page(bridge::kMapPagePath, Page(kControls));
    ASSERT_TRUE(WaitUntil([] { return !WebProcesses().empty(); })) << "no page process before the press";
    Pump(std::chrono::milliseconds(1500));  // a tick of the readout, and any late load
    EXPECT_TRUE(server.Requests().empty()) << server.Requests().front();
    EXPECT_FALSE(Form1->Browser().HasDocument());
    GdkRGBA background{};
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(Form1->WebBrowser1), &background);
    EXPECT_EQ(background.alpha, 0) << "the blank page covers the empty view";
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "");
    EXPECT_TRUE(errors.empty());  // no page fitting ran for the blank page

    std::vector<std::string> asked;  // the navigations the press asks for, in order
    const gulong handler = g_signal_connect(
        Form1->WebBrowser1, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       std::vector<std::string>* seen) -> gboolean {
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                seen->emplace_back(webkit_uri_request_get_uri(webkit_navigation_action_get_request(
                    webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)))));
            return FALSE;
        }),
        &asked);
    const auto processes = WebProcesses();
    toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
    ASSERT_TRUE(WaitUntil([&] { return EvalInPage("String(!!document.getElementById('citylng'))") == "true"; }));
    g_signal_handler_disconnect(Form1->WebBrowser1, handler);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], "about:blank");
    EXPECT_EQ(asked[1], bridge::MapPageAddress());
    EXPECT_EQ(WebProcesses(), processes) << "the map went to another page process than the one started for it";
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(Form1->WebBrowser1), &background);
    EXPECT_EQ(background.alpha, 1) << "pages are drawn on the view's own white";
    EvalInPage("citylng.value = '3'; 1");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "3");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReliabilityTest, AKilledPageProcessIsSurvivedAndTheMapLoadsAgain)
{
    // The map we ship, which still owes the program a call when it dies.
    Form1->Button_LoadMapClick(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return EvalInPage("String(window.__mapReady)") == "true"; }, std::chrono::seconds(20)));
    EvalInPage("citylng.value = '1'; 1");
    ReadOnce();
    toolkit::Application.OnException = nullptr;  // the real boxes
    MessageBoxWatcher watcher;
    const auto processes = WebProcesses();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes) kill(pid, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = WebProcesses();
        return std::none_of(processes.begin(), processes.end(),
                            [&](pid_t old) { return std::find(now.begin(), now.end(), old) != now.end(); });
    }));
    // The view says the map has stopped; the boxes keep what they had, and
    // what the dead page owed is no error to show.
    EXPECT_TRUE(WaitUntil([&] { return EvalInPage("document.body ? document.body.innerText : ''").find("地图已停止") == 0; }));
    for (int i = 0; i < 3; ++i) ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "1");
    for (const auto& box : watcher.Seen()) ADD_FAILURE() << "error box: " << box.text;

    Load(server.Url("/map"));
    EvalInPage("citylng.value = '2'; 1");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "2");
}

TEST_F(ReliabilityTest, PagesRunInsideTheEnginesSandbox)
{
    if (std::filesystem::exists("/.flatpak-info"))
        GTEST_SKIP() << "/.flatpak-info exists on this machine: WebKit leaves its sandbox off there";
    Load(server.Url("/map"));
    const auto processes = WebProcesses();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes) {
        struct stat ours{}, theirs{};
        ASSERT_EQ(stat("/proc/self/ns/mnt", &ours), 0);
        ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/ns/mnt").c_str(), &theirs), 0);
        EXPECT_NE(ours.st_ino, theirs.st_ino) << "web process " << pid << " shares our mount namespace";
    }
}

// ---- what a page keeps ----------------------------------------------------------

// Reports what it finds of an earlier visit, then stores some of every kind.
constexpr const char* kStoringPage = R"html(<script>
(async () => {
  const found = [];
  if (localStorage.getItem('kept')) found.push('localStorage');
  if (document.cookie.includes('kept=1')) found.push('cookie');
  const db = await new Promise((ok, fail) => {
    const open = indexedDB.open('kept', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('s');
    open.onsuccess = () => ok(open.result);
    open.onerror = () => fail(open.error);
  });
  const get = db.transaction('s').objectStore('s').get('k');
  if (await new Promise(ok => { get.onsuccess = () => ok(get.result); get.onerror = () => ok(null); })) found.push('indexedDB');
  const put = db.transaction('s', 'readwrite');
  put.objectStore('s').put('v', 'k');
  await new Promise(ok => { put.oncomplete = ok; put.onerror = ok; });
  const cache = await caches.open('kept');
  if (await cache.match('/cached')) found.push('cacheStorage');
  await cache.put('/cached', new Response('x'.repeat(100000)));
  localStorage.setItem('kept', '1');
  document.cookie = 'kept=1; max-age=86400';
  await fetch('/report/' + (found.join('+') || 'nothing'));
  document.title = 'done';
})().catch(e => { fetch('/report/failed-' + encodeURIComponent(e)); });
</script>)html";

TEST_F(ReliabilityTest, NothingAPageStoresOutlastsTheProgram)
{
    server.Page("/store", Page(kStoringPage));
    for (const char* path : {"/report/nothing", "/cached"}) server.Page(path, "");
    // Two starts of the program in one session, as a user starts it twice.
    Session session;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "second run" : "first run");
        Child probe({FORM_PROBE_BINARY, server.Url("/store")}, session.root.string(), session.Environment());
        ASSERT_TRUE(probe.Exited(std::chrono::seconds(40)));
        ASSERT_EQ(probe.ExitCode(), 0) << "the page did not finish";
    }
    std::vector<std::string> reports;
    for (const auto& path : server.Requests())
        if (path.rfind("/report/", 0) == 0) reports.push_back(path);
    EXPECT_EQ(reports, (std::vector<std::string>{"/report/nothing", "/report/nothing"}));
    for (const char* dir : {"data", "cache", "config", "state"})
        EXPECT_FALSE(std::filesystem::exists(session.root / dir / "talvoren")) << dir << "/talvoren was made";
}

}  // namespace
