// The browser seam against fixture pages on a loopback server: turning
// values into text, missing elements, values that try to be script, the
// page fitting, refused new windows and the silent mode.
#include "Desktop.h"
#include "FixturePages.h"
#include "FormFixture.h"
#include "bridge/MapPage.h"

using namespace testing_support;

namespace {

// Counts the alerts a place name that runs as script would raise.
const char* const kAlertCounter = "<script>window.alerts = 0; window.alert = () => { window.alerts++; };</script>";

// Turns the callback-style page calls into blocking helpers: Read and Search start a call, wait
// through WaitUntil until its callback has stored something, and hand the result back, so the
// tests read top to bottom.
class BridgeTest : public FormFixture {
protected:
    // If no reply comes in time, the failed expectation is recorded and a default readout is
    // returned, so the calling test goes on and still fails.
    bridge::CoordinateReadout Read()
    {
        std::optional<bridge::CoordinateReadout> result;
        bridge::ReadCoordinates(Form1->Browser(), nullptr, [&](bridge::CoordinateReadout r) { result = std::move(r); });
        EXPECT_TRUE(WaitUntil([&] { return result.has_value(); }));
        return result.value_or(bridge::CoordinateReadout{});
    }

    // Two levels of emptiness matter here: an empty optional means no reply yet, while an optional
    // holding a null exception_ptr means the search succeeded. A timeout also returns null, but by
    // then the expectation has already failed the test.
    std::exception_ptr Search(const std::string& name)
    {
        std::optional<std::exception_ptr> result;
        bridge::SubmitSearch(Form1->Browser(), name, nullptr, [&](std::exception_ptr error) { result = error; });
        EXPECT_TRUE(WaitUntil([&] { return result.has_value(); }));
        return result.value_or(nullptr);
    }
};

// A null error becomes "no error", which contains no element id, so a find() for an id on it fails
// the expectation instead of rethrowing a null pointer.
std::string Message(std::exception_ptr error) { return error ? toolkit::ExceptionMessage(error) : "no error"; }

TEST_F(BridgeTest, ValuesBecomeTextAndWhatIsNotThereIsAnError)
{
    struct Case {
        const char* name;
        const char* body;
        std::optional<std::string> longitude;  // nullopt: an error naming the element
        std::optional<std::string> latitude;   // nullopt: an error (or not read)
        bool latitudeRead;
    };
    // The elements are picked for the type of their value property: an input gives a string, li
    // gives the integer 42, progress gives the fraction 0.25, and a div has no such property,
    // hence undefined. "39,9" shows that text is not parsed as a number.
    const Case cases[] = {
        {"texts pass unchanged", R"(<input id=citylng value=" 116.397128 "><input id=citylat value="39,9">)",
         " 116.397128 ", "39,9", true},
        {"empty texts", "<input id=citylng><input id=citylat>", "", "", true},
        {"numbers are formatted", "<ol><li id=citylng value=42></ol><progress id=citylat value=0.25 max=1>", "42",
         "0.25", true},
        {"undefined is an error", "<div id=citylng></div><input id=citylat value=1>", std::nullopt, std::nullopt,
         false},
        {"missing longitude stops the readout", "<input id=citylat value=1>", std::nullopt, std::nullopt, false},
        {"missing latitude keeps the longitude", "<input id=citylng value=7>", "7", std::nullopt, true},
        {"outside the BMP and line breaks", "<textarea id=citylng>a\n😀\tb</textarea><input id=citylat value='𝄞'>",
         "a\n😀\tb", "𝄞", true},
    };
    // Gives each row an address of its own, "/values0" to "/values6".
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/values" + std::to_string(index++);
        server.Page(path, Page(c.body));
        Load(server.Url(path));
        const auto readout = Read();
        EXPECT_FALSE(readout.stale);
        // Compares two optionals, so one line covers both outcomes: a nullopt row demands that no
        // text came back, and an empty string still counts as text.
        EXPECT_EQ(readout.longitude.text, c.longitude);
        if (!c.longitude) {
            EXPECT_NE(Message(readout.longitude.error).find("citylng"), std::string::npos);
        }
        // Must be an assertion, because the lines below dereference the latitude. A failed
        // longitude is expected to leave it unset, whereas a missing latitude element sets it with
        // an error inside.
        ASSERT_EQ(readout.latitude.has_value(), c.latitudeRead);
        if (c.latitudeRead) {
            EXPECT_EQ(readout.latitude->text, c.latitude);
            if (!c.latitude) {
                EXPECT_NE(Message(readout.latitude->error).find("citylat"), std::string::npos);
            }
        }
    }
}

// Read and Search deliver their errors through the callback, while Navigate throws straight to its
// caller for an address it cannot take.
TEST_F(BridgeTest, BeforeAnyPageEveryCallFailsAtOnce)
{
    const auto readout = Read();
    EXPECT_FALSE(readout.longitude.text);
    EXPECT_TRUE(readout.longitude.error);
    EXPECT_TRUE(Search("北京"));
    EXPECT_THROW(Form1->Browser().Navigate("not an address"), bridge::EBrowserError);
}

TEST_F(BridgeTest, PlaceNamesArriveAsTheExactTextNeverAsScript)
{
    // The counter replaces alert in the page's own world, so a name that ran there as script would
    // raise the count instead of opening a dialog.
    server.Page("/search", Page(std::string(kControls) + kAlertCounter));
    Load(server.Url("/search"));
    const std::string names[] = {
        "北京",
        R"(He said "hi" and 'bye')",
        R"(back\slash \" \\)",
        "</script><script>alert(1)</script>",
        R"("); alert(1); (")",
        "`${alert(1)}` ${x}",
        "line\u2028separator\u2029paragraph",
        "😀 emoji 𝄞",
        "  leading and trailing  ",
        "",
    };
    int searches = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Search(name), nullptr);
        ++searches;
        // Checked before the entry itself, so that a lost or doubled search shows up: after the
        // third name the log must hold exactly 3 entries. It also proves that the empty name was
        // submitted.
        EXPECT_EQ(EvalInPage("log.length"), std::to_string(searches));
        EXPECT_EQ(EvalInPage("log[log.length - 1]"), name);
    }
    EXPECT_EQ(EvalInPage("alerts"), "0");
}

// The field is filled before the button is looked up, so a missing button leaves the name in the
// field; there is no rollback.
TEST_F(BridgeTest, ASearchNamesTheElementThatIsMissing)
{
    server.Page("/no-button", Page("<input id=cityName>"));
    Load(server.Url("/no-button"));
    EXPECT_NE(Message(Search("上海")).find("btn"), std::string::npos);
    EXPECT_EQ(EvalInPage("document.getElementById('cityName').value"), "上海");  // the first step stays done

    server.Page("/no-field", Page("<button id=btn>b</button>"));
    Load(server.Url("/no-field"));
    EXPECT_NE(Message(Search("上海")).find("cityName"), std::string::npos);
}

// ---- page fitting ----------------------------------------------------------

TEST_F(BridgeTest, EveryCompletedPageLosesItsBodyMarginsBorderAndScrollBars)
{
    // Margin, padding, border and overflow all start away from the expected values, and the 3000px
    // child overflows the view, so a fitting that did nothing could not pass.
    server.Page("/roomy", "<!doctype html><body style='margin:30px;padding:12px;border:5px solid red;overflow:scroll'>"
                          "<div style='height:3000px'>tall</div></body>");
    Load(server.Url("/roomy"));
    const std::pair<const char*, const char*> expected[] = {
        {"document.body.getAttribute('scroll')", "no"},
        {"getComputedStyle(document.body).marginTop", "0px"},
        {"getComputedStyle(document.body).paddingLeft", "0px"},
        {"getComputedStyle(document.body).borderTopStyle", "none"},
        {"getComputedStyle(document.body).borderTopWidth", "0px"},
        {"getComputedStyle(document.body).overflowY", "hidden"},
    };
    // The fitting may land after Load has returned, so the first property is polled before the
    // whole table is checked.
    ASSERT_TRUE(WaitUntil([&] { return EvalInPage(expected[0].first) == "no"; }));
    for (auto [script, value] : expected) EXPECT_EQ(EvalInPage(script), value) << script;
    EXPECT_TRUE(errors.empty());
}

// In a frame set, document.body is the FRAMESET element, so a body exists but is of the wrong
// kind; an SVG document has none at all. The two cases carry different messages.
TEST_F(BridgeTest, AFrameSetFailsAtTheFirstStepOnEveryCompletion)
{
    server.Page("/frame", Page("inner"));
    server.Page("/frameset", "<html><frameset cols='50%,50%'><frame src='/frame'><frame src='/frame'></frameset></html>");
    Load(server.Url("/frameset"));
    ASSERT_TRUE(WaitUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors[0], "页面正文不是 BODY 元素");
    // Loading the same address again must report again, taking the error count from 1 to 2.
    Load(server.Url("/frameset"));
    ASSERT_TRUE(WaitUntil([&] { return errors.size() == 2; }));

    server.Page("/drawing", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "image/svg+xml");
    Load(server.Url("/drawing"));
    ASSERT_TRUE(WaitUntil([&] { return errors.size() == 3; }));
    EXPECT_EQ(errors[2], "页面没有正文");
}

// ---- new windows and silence -------------------------------------------------

TEST_F(BridgeTest, NoNewWindowOpensAndItsAddressIsNeverFetched)
{
    server.Page("/popup", Page("popup"));
    server.Page("/opener", Page("<a id=blank target=_blank href='/popup?link'>new</a>"
                                "<button id=open onclick=\"window.open('/popup?script')\">open</button>"));
    Load(server.Url("/opener"));
    int requests = 0;
    // Swapped, so the handler receives the counter as its first argument. It only counts and
    // leaves the cancel flag as it finds it.
    const gulong handler = g_signal_connect_swapped(Form1->WebBrowser1, "new-window",
                                                    G_CALLBACK(+[](int* count) { ++*count; }), &requests);
    const guint windowsBefore = g_list_model_get_n_items(gtk_window_get_toplevels());
    // Real clicks, so the page has the user gesture that popups need.
    EvalInPage("document.body.style.fontSize = '40px'; 1");
    // The enlarged link text lies under this point near the top left corner.
    ClickWidget(GTK_WIDGET(Form1->WebBrowser1), 20, 20);
    EvalInPage("document.getElementById('open').click(); window.open('/popup?again'); 1");
    // An absence cannot be waited for, so a fixed time is given for a window or a request to turn
    // up.
    Pump(std::chrono::milliseconds(1500));
    // The handler points at a local counter and must be gone before this test returns.
    g_signal_handler_disconnect(Form1->WebBrowser1, handler);
    // Without at least one request, the unchanged window count below would prove nothing.
    EXPECT_GE(requests, 1);
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windowsBefore);
    EXPECT_FALSE(server.WasRequested("/popup"));
    // The refused address must not have been loaded into the existing view instead.
    EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(Form1->WebBrowser1)), server.Url("/opener").c_str());
}

TEST_F(BridgeTest, SilentModeAnswersThePagesDialogsWithoutShowingThem)
{
    server.Page("/dialogs", Page(R"(<script>
        window.answers = [alert('a'), confirm('c'), prompt('p', 'default')];
        navigator.geolocation.getCurrentPosition(() => window.geo = 'granted', e => window.geo = 'denied:' + e.code);
    </script>)"));
    // Taken before loading, since the page raises its dialogs while it is still being parsed.
    const guint windowsBefore = g_list_model_get_n_items(gtk_window_get_toplevels());
    Load(server.Url("/dialogs"));
    // The three dialog answers are stored synchronously ahead of the geolocation call, so once its
    // callback has set geo they are there too.
    ASSERT_TRUE(WaitUntil([&] { return EvalInPage("String(window.geo)") != "undefined"; }));
    // Code 1 is the standard geolocation error for permission denied.
    EXPECT_EQ(EvalInPage("window.geo"), "denied:1");
    // alert returns undefined, which JSON writes as null inside an array; confirm gives false, and
    // prompt gives null as if cancelled, not its default text.
    EXPECT_EQ(EvalInPage("JSON.stringify(answers)"), "[null,false,null]");
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windowsBefore);
}

}  // namespace
