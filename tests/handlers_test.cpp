// The window's handlers against fixture pages: the readout and its timer,
// the copy, the search and Enter, the map button and the window commands.
#include "Desktop.h"
#include "FormFixture.h"
#include "PageCalls.h"
#include "SiteOverride.h"
#include "bridge/MapPage.h"
#include "bridge/Site.h"
#include "BuildConfig.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

using namespace testing_support;

namespace {

// The fixture page has the three inputs and the button that the handlers look for by id. A click
// on btn appends the text of cityName to log, so the length of log counts the searches and its
// entries tell what was asked. put fills both coordinate inputs from the page's side, as a picked
// point would, and returns 1 so that the evaluation has a plain result.
const char* const kMapPage = R"html(<!doctype html><meta charset=utf-8><title>fixture map</title><body>
<input id="citylng" value=""><input id="citylat" value="">
<input id="cityName"><button id="btn">search</button>
<script>
  window.log = [];
  document.getElementById('btn').addEventListener('click', () => log.push(document.getElementById('cityName').value));
  window.put = (lng, lat) => { citylng.value = lng; citylat.value = lat; return 1; };
</script></body>)html";

class HandlersTest : public FormFixture {
protected:
    // The page can be registered after the window is up because these tests ask for it later,
    // through OpenFixtureMap or Load.
    void SetUp() override
    {
        FormFixture::SetUp();
        server.Page("/map", kMapPage);
    }
    void OpenFixtureMap() { Load(server.Url("/map")); }
    // Changes the page's inputs, not the window's boxes: a value set here reaches Edit_citylng and
    // Edit_citylat through a later readout, by the timer or by ReadOnce.
    void Put(const std::string& longitude, const std::string& latitude)
    {
        EvalInPage("put(" + Quote(longitude) + ", " + Quote(latitude) + ")");
    }
    // Makes a script string literal: quotes, backslashes and control characters get C escapes,
    // which JavaScript reads alike for plain text. g_strescape turns bytes above 0x7F into octal
    // escapes one by one, so the text passed here has to be ASCII.
    static std::string Quote(const std::string& text)
    {
        toolkit::GCharPtr escaped(g_strescape(text.c_str(), nullptr));
        return std::string("\"") + escaped.get() + "\"";
    }
    // Needs a page that defines log. On any other page the evaluation gives no number and
    // std::stoi throws. The count starts at 0 again with each load of the page.
    int Searches() { return std::stoi(EvalInPage("log.length")); }
};

// ---- the page process started before the first page ----------------------------

// The view starts its page process with a blank page once the window shows.
// A page asked for while that blank page is still loading is the one whose
// completion the window hears of, once.
class PreparingTest : public HandlersTest {
protected:
    // The base class registers the page after FormFixture::SetUp has returned, which can be later
    // than the request made by the handler in BeforeShowing.
    void SetUp() override
    {
        server.Page("/map", kMapPage);  // asked for before the window is done showing
        HandlersTest::SetUp();
    }
    // Both handlers have to be connected before the window shows, or the start of the blank page
    // could pass unseen and asked would stay false.
    void BeforeShowing() override
    {
        // The unary plus turns the captureless lambda into a plain function pointer, which
        // G_CALLBACK can cast; the test object travels as the user data instead of a capture.
        auto started = +[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
            auto* test = static_cast<PreparingTest*>(self);
            if (event != WEBKIT_LOAD_STARTED || test->asked) return;
            // The blank page has begun: ask for the map now, as a press would.
            test->blankStarted = std::string_view(webkit_web_view_get_uri(view)) == "about:blank";
            // Set before Navigate, because the map's own load raises WEBKIT_LOAD_STARTED here too.
            // Without the flag that event would ask for the map again, and blankStarted would be
            // overwritten with false.
            test->asked = true;
            Form1->Browser().Navigate(test->server.Url("/map"));
        };
        g_signal_connect(Form1->WebBrowser1, "load-changed", G_CALLBACK(started), this);
        g_signal_connect(Form1->WebBrowser1, "document-complete", G_CALLBACK(+[](GtkWidget* view, gpointer self) {
            static_cast<PreparingTest*>(self)->completedAt.emplace_back(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)));
        }), this);
    }
    bool asked = false;
    bool blankStarted = false;
    // Addresses in the order their completions were reported. Keeping the list instead of a flag
    // lets the test notice a completion of the blank page as well as a second one of the map.
    std::vector<std::string> completedAt;
};

TEST_F(PreparingTest, APageAskedForWhileTheBlankPageLoadsIsTheOneThatCompletes)
{
    ASSERT_TRUE(WaitUntil([&] { return asked; }, std::chrono::seconds(10))) << "the blank page never began";
    ASSERT_TRUE(blankStarted);
    ASSERT_TRUE(WaitUntil([&] { return !completedAt.empty(); }, std::chrono::seconds(10)));
    // Leaves time for a surplus completion to arrive; the comparison of the whole list below would
    // then fail.
    Pump(std::chrono::milliseconds(500));
    EXPECT_EQ(completedAt, std::vector<std::string>{server.Url("/map")});
    // The address alone does not show that the document is in place: put exists once the map
    // page's script has run.
    EXPECT_EQ(EvalInPage("typeof put"), "function");
    EXPECT_TRUE(errors.empty());
}

// ---- readout -------------------------------------------------------------------

TEST_F(HandlersTest, BeforeTheMapIsOpenTheBoxesStayAsTheyAreAndNothingIsShown)
{
    // One box is left empty and the other filled, so the test notices a readout that writes a
    // value as well as one that clears the boxes.
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylat), "typed");
    Pump(std::chrono::milliseconds(2500));  // two ticks
    EXPECT_EQ(Text(Form1->Edit_citylng), "");
    EXPECT_EQ(Text(Form1->Edit_citylat), "typed");
    EXPECT_TRUE(errors.empty());
}

// The first half waits for the timer alone, within three seconds; the second half uses ReadOnce so
// that the result can be checked at once.
TEST_F(HandlersTest, ThePickedPointReachesTheBoxesOnTheTimersTick)
{
    OpenFixtureMap();
    Put("116.397128", "39.916527");
    EXPECT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylat) == "39.916527"; }, std::chrono::seconds(3)));
    EXPECT_EQ(Text(Form1->Edit_citylng), "116.397128");

    // Typed text gives way to what the page reports; empty values empty the boxes.
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylng), "typed");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "116.397128");
    Put("", "");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "");
    EXPECT_EQ(Text(Form1->Edit_citylat), "");
    EXPECT_TRUE(errors.empty());
}

// Rewriting a box with the same text would still lose the user's selection and cursor, so both the
// selection and the number of "changed" signals are checked.
TEST_F(HandlersTest, ABoxThatAlreadyShowsTheValueIsLeftUntouched)
{
    OpenFixtureMap();
    Put("1.5", "2.5");
    ReadOnce();
    auto* box = GTK_EDITABLE(Form1->Edit_citylng);
    gtk_editable_select_region(box, 1, 2);
    int changes = 0;
    // The swapped connection passes the counter as the first argument, so the callback needs no
    // other parameter. It is disconnected below because it points at a local variable.
    const gulong handler = g_signal_connect_swapped(box, "changed", G_CALLBACK(+[](int* n) { ++*n; }), &changes);
    ReadOnce();
    ReadOnce();
    g_signal_handler_disconnect(box, handler);
    int start = 0, end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(box, &start, &end));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 2);
    EXPECT_EQ(changes, 0);
}

// The page has citylng but no citylat. The first value is shown, the second box keeps its old
// text, and the failure is not reported as an error to the user.
TEST_F(HandlersTest, TheLongitudeIsKeptWhenOnlyTheLatitudeCannotBeRead)
{
    server.Page("/half", "<!doctype html><input id=citylng value='10.25'>");
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylat), "old");
    Load(server.Url("/half"));
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "10.25");
    EXPECT_EQ(Text(Form1->Edit_citylat), "old");
    EXPECT_TRUE(errors.empty());
}

TEST_F(HandlersTest, ASlowPageGetsOneQuestionAtATime)
{
    // The page's thread waits in a synchronous request until the test lets
    // it go; clicks meanwhile must not send further readouts after the one
    // it owes.
    server.Hold("/hold");
    // The request is sent from a timeout set in the load event, so that the page can finish
    // loading before its thread blocks. The third argument of open, false, is what makes the
    // request synchronous.
    server.Page("/busy", std::string(kMapPage) +
                             "<script>put('5','6'); addEventListener('load', () => setTimeout(() => {"
                             "const r = new XMLHttpRequest(); r.open('GET', '/hold', false); r.send(); }));</script>");
    Load(server.Url("/busy"));
    ASSERT_TRUE(WaitUntil([&] { return server.WasRequested("/hold"); })) << "the page never blocked";
    // The timer may already have sent readouts since the page loaded, so the check below uses the
    // difference from this count.
    const int before = PageCalls(bridge::ReadoutScript()).sent;
    for (int i = 0; i < 10; ++i) {
        Form1->Button_GetLLClick(nullptr);
        Pump(std::chrono::milliseconds(100));
        EXPECT_TRUE(Form1->ReadoutPending());
    }
    // Ten clicks may add one readout at the most: none if the timer's was already waiting when the
    // count was taken, one if the first click sent it.
    EXPECT_LE(PageCalls(bridge::ReadoutScript()).sent - before, 1) << "readouts sent to a page that had not answered";
    server.Release("/hold");
    // Once the page's thread is free it answers the readout it owes. Nothing may stay outstanding,
    // and the boxes must show that answer.
    EXPECT_TRUE(WaitUntil([] { return !Form1->ReadoutPending(); }, std::chrono::seconds(10)));
    EXPECT_EQ(PageCalls(bridge::ReadoutScript()).Outstanding(), 0);
    EXPECT_EQ(Text(Form1->Edit_citylng), "5");
    EXPECT_TRUE(errors.empty());
}

// The page sets 111 and 11 and enters an endless loop after 200 ms. The readout asked at about 400
// ms therefore finds a thread that cannot reply.
TEST_F(HandlersTest, APageThatNeverAnswersGivesWayToTheNextOne)
{
    // A page stuck in a script: its readout never returns, and the next
    // page must still load and be read.
    server.Page("/stuck", std::string(kMapPage) +
                              "<script>put('111','11'); setTimeout(() => { while (true) {} }, 200);</script>");
    Load(server.Url("/stuck"));
    Pump(std::chrono::milliseconds(400));
    Form1->Button_GetLLClick(nullptr);
    ASSERT_TRUE(Form1->ReadoutPending());
    // Records what the longitude box shows from here on. A late 111 from the stuck page would
    // appear in the list even if 222 replaced it at once.
    std::vector<std::string> shown;
    g_signal_connect(Form1->Edit_citylng, "changed", G_CALLBACK(+[](GtkEditable* box, gpointer seen) {
                         static_cast<std::vector<std::string>*>(seen)->emplace_back(gtk_editable_get_text(box));
                     }),
                     &shown);
    // Longer than the 3 s after which an unanswered call counts as stuck, so the next load may
    // give up on the old page.
    Pump(std::chrono::milliseconds(3500));
    Load(server.Url("/map"));
    Put("222", "22");
    EXPECT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylng) == "222"; }, std::chrono::seconds(5)));
    // Gives the timer at least one more tick, in which a leftover answer could still change the
    // box.
    Pump(std::chrono::milliseconds(1500));
    EXPECT_EQ(shown, std::vector<std::string>{"222"});
}

// ---- copy ------------------------------------------------------------------------

TEST_F(HandlersTest, CopyPutsLongitudeCommaLatitudeOnTheClipboard)
{
    // The texts are joined with a comma exactly as they stand, without being read as numbers: two
    // empty boxes give ",", and "1,5" with "2,5" gives "1,5,2,5". No map is open, so the timer
    // leaves these texts alone.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"", ""}, ","},
        {{"116.397128", "39.916527"}, "116.397128,39.916527"},
        {{"1,5", "2,5"}, "1,5,2,5"},
        {{"东经116°", "北纬39°"}, "东经116°,北纬39°"},
    };
    for (const auto& [boxes, expected] : cases) {
        gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylng), boxes.first);
        gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_citylat), boxes.second);
        toolkit::Click(GTK_WIDGET(Form1->Button4));
        EXPECT_EQ(ReadClipboard(), expected);
        EXPECT_EQ(Text(Form1->Edit_copystr), expected);
    }
}

// ---- search ------------------------------------------------------------------

TEST_F(HandlersTest, SearchHandsTheTextToThePageAndRunsTheInitialisationAgain)
{
    // The spaces around the name must arrive in the page untouched, and an empty name must still
    // press the page's button, hence the second search with an empty entry in log.
    OpenFixtureMap();
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), "  北京 ");
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_SoftVer), "9.9");  // shows whether FormCreate ran again
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    ASSERT_TRUE(WaitUntil([&] { return Searches() == 1; }));
    EXPECT_EQ(EvalInPage("log[0]"), "  北京 ");
    EXPECT_TRUE(WaitUntil([] { return g_str_equal(gtk_window_get_title(Form1->Window()), "Orvinta9.9"); }));

    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), "");
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    ASSERT_TRUE(WaitUntil([&] { return Searches() == 2; }));
    EXPECT_EQ(EvalInPage("log[1]"), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(HandlersTest, SearchBeforeTheMapIsOpenIsReportedAndTheWindowCarriesOn)
{
    // No page with a cityName input is open yet, so the search fails and is reported once. The
    // count must still be 1 after the search that succeeds.
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    ASSERT_EQ(errors.size(), 1u);
    OpenFixtureMap();
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    EXPECT_TRUE(WaitUntil([&] { return Searches() == 1; }));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(HandlersTest, TheFirstEnterOnlyMakesSearchTheDefaultAndTheNextOneSearches)
{
    OpenFixtureMap();
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_City));
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_EQ(gtk_window_get_default_widget(Form1->Window()), GTK_WIDGET(Form1->Button_Cha));
    EXPECT_EQ(Searches(), 0);
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_TRUE(WaitUntil([&] { return Searches() == 1; }));
    // Shift+Enter is no dialog key.
    PressKeys(Form1->Window(), {"shift+Return"});
    // Time for a wrongly started search to reach the page; checking at once could miss it.
    Pump(std::chrono::milliseconds(300));
    EXPECT_EQ(Searches(), 1);
}

// Typing a character makes the search button the default, so no first Enter is spent on that here.
// The search takes its text from the place name box even when Enter is pressed in another box.
TEST_F(HandlersTest, AfterTypingAPlaceNameEnterInACoordinateBoxSearchesToo)
{
    OpenFixtureMap();
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_City));
    TypeText(Form1->Window(), "gz");
    EXPECT_EQ(Text(Form1->Edit_City), "gz");
    EXPECT_EQ(gtk_window_get_default_widget(Form1->Window()), GTK_WIDGET(Form1->Button_Cha));
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_citylat));
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_TRUE(WaitUntil([&] { return Searches() == 1; }));
    EXPECT_EQ(EvalInPage("log[0]"), "gz");

    // On another button, Enter presses that button instead. The values come
    // from the page, so that the readout keeps them in the boxes.
    Put("1", "2");
    ASSERT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylng) == "1" && Text(Form1->Edit_citylat) == "2"; },
                          std::chrono::seconds(3)));
    // A pressed button clicks once its press has been shown.
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Button4));
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_TRUE(WaitUntil([] { return ReadClipboard() == "1,2"; }, std::chrono::seconds(5)));
    EXPECT_EQ(Searches(), 1);
}

TEST_F(HandlersTest, EnterDoesNotSearchWhileTheAboutPageShows)
{
    OpenFixtureMap();
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_City));
    TypeText(Form1->Window(), "x");
    ASSERT_EQ(Text(Form1->Edit_City), "x");
    ASSERT_EQ(gtk_window_get_default_widget(Form1->Window()), GTK_WIDGET(Form1->Button_Cha));
    gtk_notebook_set_current_page(Form1->PageControl1, 1);
    Pump(std::chrono::milliseconds(100));
    // Enter reaches the window, and searches nothing.
    int enters = 0;
    // In the capture phase the window's controller sees the key before the focused widget does,
    // and returning FALSE lets it travel on. Without proof that Enter arrived, a count of zero
    // searches would mean nothing.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType,
                                                        int* count) {
                         if (key == GDK_KEY_Return) ++*count;
                         return FALSE;
                     }),
                     &enters);
    gtk_widget_add_controller(GTK_WIDGET(Form1->Window()), keys);
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_TRUE(WaitUntil([&] { return enters == 1; }, std::chrono::seconds(5))) << "Enter never arrived";
    // Removed before the test ends, because the callback writes to the local counter.
    gtk_widget_remove_controller(GTK_WIDGET(Form1->Window()), keys);
    Pump(std::chrono::milliseconds(300));
    EXPECT_EQ(Searches(), 0);
}

TEST_F(HandlersTest, SearchStaysTheDefaultButtonWhenThePagesAreSwitched)
{
    OpenFixtureMap();
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_City));
    // The first Enter makes the search button the default and the second one searches, which gives
    // a count of 1 to compare with after the page switch.
    PressKeys(Form1->Window(), {"Return"});
    PressKeys(Form1->Window(), {"Return"});
    ASSERT_TRUE(WaitUntil([&] { return Searches() == 1; }));

    // Showing "关于" hides "查询", and GTK drops its default widget with it.
    gtk_notebook_set_current_page(Form1->PageControl1, 1);
    Pump(std::chrono::milliseconds(100));
    PressKeys(Form1->Window(), {"Return"});
    gtk_notebook_set_current_page(Form1->PageControl1, 0);
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(Searches(), 1);
    EXPECT_EQ(gtk_window_get_default_widget(Form1->Window()), GTK_WIDGET(Form1->Button_Cha));
    // GTK's default widget and the style class are checked separately, so that the button also
    // looks like the default one.
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(Form1->Button_Cha), "default"));

    // The first Enter after coming back searches, in either kind of box.
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_City));
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_TRUE(WaitUntil([&] { return Searches() == 2; }));
    gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_citylng));
    PressKeys(Form1->Window(), {"Return"});
    EXPECT_TRUE(WaitUntil([&] { return Searches() == 3; }));
    // Waiting for 3 succeeds as soon as the count gets there; the pause shows that one Enter did
    // not search twice.
    Pump(std::chrono::milliseconds(300));
    EXPECT_EQ(Searches(), 3);
}

TEST_F(HandlersTest, KeyPressesInThePlaceNameBoxAreCharactersBackspaceAndEnter)
{
    // In this order: no row may make "查询" default before the rows that
    // must not, and Enter raises a key press only while nothing is default.
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::u32string presses;
    };
    // The last column lists the characters the box must report, empty when the key is no
    // character. The digits 5, 3, 1, 7 are the code point U+5317, which is 北: the input method
    // takes the keys and the box reports the finished character alone.
    const Case cases[] = {
        {"Tab", {"Tab"}, U""},
        {"Shift+Tab", {"shift+Tab"}, U""},
        {"Delete", {"Delete"}, U""},
        {"arrows", {"Left", "Right", "Up", "Down"}, U""},
        {"Home and End", {"Home", "End"}, U""},
        {"Backspace while the input method composes", {"ctrl+shift+u", "4", "BackSpace", "Escape"}, U""},
        {"Enter", {"Return"}, U"\r"},
        {"a letter", {"a"}, U"a"},
        {"a Chinese character committed by the input method", {"ctrl+shift+u", "5", "3", "1", "7", "space"}, U"北"},
        {"Backspace", {"BackSpace"}, U"\b"},
    };
    std::u32string presses;
    g_signal_connect(Form1->Edit_City, "key-press", G_CALLBACK(+[](GObject*, guint key, gpointer seen) {
                         *static_cast<std::u32string*>(seen) += static_cast<char32_t>(key);
                     }),
                     &presses);
    for (const auto& [what, keys, expected] : cases) {
        SCOPED_TRACE(what);
        // The default button stays set from the Enter row on, so the check below applies up to
        // that row: still none after a row without a press, the search button after Enter.
        const bool wasDefault = toolkit::DefaultButton(Form1->Window()) != nullptr;
        presses.clear();
        // Needed for each row, since keys such as Tab move the focus out of the box.
        gtk_widget_grab_focus(GTK_WIDGET(Form1->Edit_City));
        gtk_editable_set_position(GTK_EDITABLE(Form1->Edit_City), -1);  // no selection to type over
        PressKeys(Form1->Window(), keys);
        EXPECT_EQ(presses, expected);
        if (!wasDefault) {
            EXPECT_EQ(toolkit::DefaultButton(Form1->Window()),
                      expected.empty() ? nullptr : GTK_WIDGET(Form1->Button_Cha));
        }
    }
    EXPECT_EQ(Text(Form1->Edit_City), "a");  // "北" went in, Backspace took it out
}

// ---- loading the map and the window commands ------------------------------------

TEST_F(HandlersTest, OpenMapLoadsTheMapPageAfreshEachTime)
{
    // Points the program at the fixture server, so that the button's own handler and address are
    // used rather than Load.
    const SiteOverride site({"http", "www." + server.HostPort()});
    server.Page(bridge::kMapPagePath, kMapPage);
    toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
    ASSERT_TRUE(WaitUntil([&] { return EvalInPage("document.title") == "fixture map"; }));
    EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(Form1->WebBrowser1)), server.Url(bridge::kMapPagePath).c_str());
    Put("3", "4");
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "3");

    toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
    // A fresh document has an empty citylng. If the click had kept the open page, the 3 set above
    // would still be there and this wait would run out.
    ASSERT_TRUE(WaitUntil([&] { return EvalInPage("citylng.value") == ""; }));
    ReadOnce();
    EXPECT_EQ(Text(Form1->Edit_citylng), "");  // the point chosen before is gone
    EXPECT_TRUE(errors.empty());
}

// ---- the debug log -------------------------------------------------------------

// Collects the program's debug messages while it lives.
class DebugLog {
public:
    // lines_ is declared before handler_ and so is already constructed when GLib is given its
    // address. The handler takes debug messages of the "talvoren" domain alone.
    DebugLog() : handler_(g_log_set_handler("talvoren", G_LOG_LEVEL_DEBUG, Collect, &lines_)) {}
    // Unregistered first, so that no later message is written to a destroyed vector.
    ~DebugLog() { g_log_remove_handler("talvoren", handler_); }
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // Also finds messages that came before the call, so a test may act first and wait afterwards.
    // A part of a line is enough.
    bool WaitFor(const std::string& part)
    {
        return WaitUntil([&] {
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
        });
    }
    std::string All() const
    {
        std::string all;
        for (const auto& line : lines_) all += line + "\n";
        return all;
    }

private:
    // Static because GLib calls a plain function; the vector comes back through the user data
    // pointer.
    static void Collect(const char*, GLogLevelFlags, const char* message, gpointer lines)
    {
        static_cast<std::vector<std::string>*>(lines)->emplace_back(message);
    }
    std::vector<std::string> lines_;
    guint handler_;
};

TEST_F(HandlersTest, WhatFailsSilentlySaysWhyInTheDebugLog)
{
    DebugLog log;
    // Empty at first, because the address to use is not known until the closed port below has been
    // found. Once set, it holds to the end of the test.
    std::optional<SiteOverride> site;

    server.Page("/bare", "<!doctype html><body>no boxes</body>");
    Load(server.Url("/bare"));
    ReadOnce();
    EXPECT_TRUE(log.WaitFor("readout failed: 找不到页面元素“citylng”")) << log.All();

    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(Form1->WebBrowser1));
    EXPECT_TRUE(log.WaitFor("the page's web process ended: the program ended it")) << log.All();

    // A map page address nothing listens on: the shipped page takes it.
    std::string closed;
    {
        // Living in its own block, this server gets a port and gives it up at the closing brace,
        // which leaves an address where the connection is refused.
        FixtureServer gone;
        closed = gone.HostPort();
    }
    site.emplace(bridge::SiteAddress{"http", "www." + closed});
    Form1->Button_LoadMapClick(nullptr);
    EXPECT_TRUE(log.WaitFor("http://" + closed + "/YingYong/Pelorique/api.asp cannot be loaded")) << log.All();
    EXPECT_TRUE(log.WaitFor("the shipped page is shown in its place")) << log.All();

    // Only the readout below is owed (no poll whose late replies would count
    // as the page answering), and well past the 3 s after which it is stuck.
    g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
    // The loop starts after 100 ms, so after the 300 ms pause the readout reaches a page that
    // cannot answer. By the time of Navigate it has waited about 4.5 s, and the page's process is
    // ended before the new load.
    server.Page("/stuck", std::string(kMapPage) + "<script>setTimeout(() => { while (true) {} }, 100);</script>");
    Load(server.Url("/stuck"));
    Pump(std::chrono::milliseconds(300));
    Form1->Button_GetLLClick(nullptr);
    Pump(std::chrono::milliseconds(4500));
    Form1->Browser().Navigate(server.Url("/map"));
    EXPECT_TRUE(log.WaitFor("ending the page's web process before loading " + server.Url("/map") +
                            ": a call has waited too long for it"))
        << log.All();
}

TEST_F(HandlersTest, ExitClosesTheWindow)
{
    toolkit::Click(GTK_WIDGET(Form1->Button1));
    EXPECT_TRUE(WaitUntil([] { return !gtk_widget_get_visible(GTK_WIDGET(Form1->Window())); }));
}

}  // namespace
