// The shipped map page online, in the real window, its traffic sent to
// loopback stand-ins of the tile server and the geocoder at the addresses
// the page was built with (support/ServiceStandIn.h): tiles over the
// offline world, the geocoder's usage policy, its answers in the candidate
// list, and services that are slow, failing, hostile or gone.
#include "BuildConfig.h"
#include "Desktop.h"
#include "FormFixture.h"
#include "ServiceStandIn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace testing_support;
using namespace std::chrono_literals;
using Service = ServiceStandIn::Service;
using Fault = ServiceStandIn::Fault;

namespace {

constexpr const char* kLandColour = "247,244,236";  // the offline world's land, #f7f4ec
constexpr const char* kShippedTitle = "地图选点";

class OnlineTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        services.Route(Session());
    }
    void TearDown() override
    {
        if (Form1) webkit_network_session_set_proxy_settings(Session(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        FormFixture::TearDown();
    }

    WebKitNetworkSession* Session() const { return webkit_web_view_get_network_session(View()); }
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(Form1->WebBrowser1); }

    // "打开地图", then the shipped page with its world drawn.
    void OpenShippedMap()
    {
        const int before = DocumentsCompleted();
        toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
        ASSERT_TRUE(Eventually([&] {
            return DocumentsCompleted() >= before + 2 && EvalInPage("document.title") == kShippedTitle &&
                   EvalInPage("window.__mapReady === true") == "true";
        }, 30s)) << "the shipped map was not drawn: '" << EvalInPage("document.title") << "' at "
                 << webkit_web_view_get_uri(View());
        EvalInPage("window.__done = []; addEventListener('search-done', e => __done.push(e.detail)); 0");
    }

    // What a person sees at (x, y) of the view, "r,g,b", from a snapshot of it.
    std::string PixelAt(double x, double y)
    {
        struct Snapshot {
            bool done = false;
            GdkTexture* texture = nullptr;
        } shot;
        webkit_web_view_get_snapshot(View(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     [](GObject* view, GAsyncResult* result, gpointer data) {
                                         auto* shot = static_cast<Snapshot*>(data);
                                         shot->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                                         shot->done = true;
                                     },
                                     &shot);
        if (!WaitUntil([&] { return shot.done; }, 10s) || !shot.texture) return "no snapshot";
        GdkTexture* texture = shot.texture;
        const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
        const double scale = double(width) / gtk_widget_get_width(GTK_WIDGET(View()));
        const int px = std::clamp(int(x * scale), 0, width - 1), py = std::clamp(int(y * scale), 0, height - 1);
        std::vector<guchar> pixels(size_t(width) * height * 4);
        gdk_texture_download(texture, pixels.data(), size_t(width) * 4);  // B, G, R, A
        g_object_unref(texture);
        const guchar* p = &pixels[(size_t(py) * width + px) * 4];
        return std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]);
    }

    std::pair<double, double> PointOf(double lat, double lng)
    {
        const std::string xy = EvalInPage("(p => p.x + ',' + p.y)(__map.latLngToContainerPoint([" +
                                          std::to_string(lat) + ',' + std::to_string(lng) + "]))");
        const auto comma = xy.find(',');
        return {std::stod(xy.substr(0, comma)), std::stod(xy.substr(comma + 1))};
    }
    // Land in the Sahara, clear of the page's panels and labels in the first view.
    std::string LandPixel()
    {
        const auto [x, y] = PointOf(23, 12);
        return PixelAt(x, y);
    }

    // Moves the map a little, a second apart, until `pixel` shows the
    // stand-in's tiles: the page asks again on a move some seconds after it
    // missed them.
    bool TilesComeOnMoving(const std::function<std::string()>& pixel)
    {
        return Eventually([&] {
            EvalInPage("__map.panBy([40, 0], {animate: false}); __map.panBy([-40, 0], {animate: false}); 0");
            Pump(1s);
            return pixel() == ServiceStandIn::kTileColour;
        }, 40s);
    }

    std::string Attribution() { return EvalInPage("document.querySelector('.leaflet-control-attribution').textContent"); }
    // The tiles' own credit, not the one the offline map's parts or a
    // geocoder's answer put beside it (海岸线、地名搜索 © OpenStreetMap 贡献者).
    bool TileCreditShown()
    {
        return EvalInPage("String(document.querySelector('.leaflet-control-attribution').textContent"
                          ".split(/, | \\| /).includes('© OpenStreetMap 贡献者'))") == "true";
    }

    void Search(const std::string& name)
    {
        gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), name.c_str());
        toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    }
    int SearchesDone() { return std::stoi(EvalInPage("__done.length")); }
    std::string Message() { return EvalInPage("document.getElementById('msg').textContent"); }
    double BoxLng() { return std::atof(TextOf(Form1->Edit_citylng).c_str()); }
    double BoxLat() { return std::atof(TextOf(Form1->Edit_citylat).c_str()); }
    std::vector<std::string> CandidateNames()
    {
        const std::string joined =
            EvalInPage("[...document.querySelectorAll('.candidates .candidate-name')].map(e => e.textContent).join('|')");
        std::vector<std::string> names;
        for (size_t start = 0; !joined.empty() && start <= joined.size();) {
            const size_t bar = std::min(joined.find('|', start), joined.size());
            names.push_back(joined.substr(start, bar - start));
            start = bar + 1;
        }
        return names;
    }
    size_t GeocoderRequests() const { return services.Requests(Service::Geocoder).size(); }

    ServiceStandIn services;
};

// ---- tiles ---------------------------------------------------------------------

TEST_F(OnlineTest, TilesAreDrawnOverTheOfflineWorldWithTheirCredit)
{
    OpenShippedMap();
    EXPECT_TRUE(Eventually([&] { return LandPixel() == ServiceStandIn::kTileColour; }, 20s))
        << "at a point of land the view shows " << LandPixel();
    EXPECT_TRUE(TileCreditShown()) << Attribution();
    EXPECT_EQ(EvalInPage("window.__tiles.shown()"), "true");
    Screenshot("online-tiles.png");
    // Where the offline map says it is coarse (Kowloon at zoom 13), the note
    // is gone while tiles cover the view.
    EvalInPage("__map.setView([22.32, 114.17], 13, {animate: false}); 0");
    EXPECT_TRUE(Eventually([&] {
        const auto [x, y] = PointOf(22.32, 114.17);
        return PixelAt(x, y) == ServiceStandIn::kTileColour;
    }, 20s));
    EXPECT_TRUE(Eventually([&] { return EvalInPage("document.getElementById('offlineNote').hidden") == "true"; }, 10s));
    // OpenStreetMap is credited once, by the tiles: the finer coast and the
    // stations under them go unnamed.
    EXPECT_TRUE(Eventually([&] { return Attribution().find("OpenStreetMap") == Attribution().rfind("OpenStreetMap"); }, 10s))
        << Attribution();
    EXPECT_TRUE(TileCreditShown()) << Attribution();

    const auto tiles = services.Requests(Service::Tiles);
    ASSERT_FALSE(tiles.empty());
    for (const auto& r : tiles) {
        EXPECT_NE(r.userAgent.find(std::string("Talvoren/") + TALVOREN_VERSION), std::string::npos) << r.userAgent;
    }
    // Only the view's tiles, not the world's.
    EXPECT_LT(tiles.size(), 60u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A tile server that fails in any way leaves the offline world drawn, with
// no credit for tiles that are not there and no box.
TEST_F(OnlineTest, TilesThatCannotBeDrawnLeaveTheOfflineWorld)
{
    const struct {
        const char* why;
        Fault fault;
    } cases[] = {
        {"404", Fault::NotFound},
        {"500", Fault::ServerError},
        {"bytes that are no image", Fault::NotAnImage},
        {"the network gone", Fault::Gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        services.Fail(Service::Tiles, c.fault);
        const size_t asked = services.Requests(Service::Tiles).size();
        OpenShippedMap();
        if (c.fault != Fault::Gone) {
            ASSERT_TRUE(Eventually([&] { return services.Requests(Service::Tiles).size() > asked; }, 10s)) << "no probe";
        }
        Pump(1500ms);  // the probe's answer handled
        EXPECT_EQ(LandPixel(), kLandColour);
        EXPECT_FALSE(TileCreditShown()) << Attribution();
        EXPECT_EQ(EvalInPage("window.__tiles.shown()"), "false");
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    Screenshot("online-tiles-failed.png");
}

TEST_F(OnlineTest, SlowTilesComeOverAWorldAlreadyDrawn)
{
    // Each tile (the probe first) 20 s on its way: the map is drawn long before.
    services.Fail(Service::Tiles, Fault::Slow, 20000ms);
    OpenShippedMap();
    // Drawn, and usable, while the tiles are on their way.
    EXPECT_EQ(LandPixel(), kLandColour);
    EXPECT_FALSE(TileCreditShown());
    const auto [x, y] = PointOf(35, 65);
    ClickWidget(GTK_WIDGET(Form1->WebBrowser1), x, y);
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 65) < 1 && std::abs(BoxLat() - 35) < 1; }, 3s));
    EXPECT_TRUE(Eventually([&] { return LandPixel() == ServiceStandIn::kTileColour; }, 90s)) << LandPixel();
    EXPECT_TRUE(TileCreditShown());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Tiles that stop coming give the map back to the offline world, and their
// credit goes with them; once the server answers again they return.
TEST_F(OnlineTest, TilesGoWithTheNetworkAndComeBackWithIt)
{
    OpenShippedMap();
    ASSERT_TRUE(Eventually([&] { return LandPixel() == ServiceStandIn::kTileColour; }, 20s)) << LandPixel();

    services.Fail(Service::Tiles, Fault::Gone);
    // Elsewhere, where no tile was read yet: Africa at zoom 4.
    EvalInPage("__map.setView([8, 20], 4, {animate: false}); 0");
    const auto land = [&] {
        const auto [x, y] = PointOf(8, 20);
        return PixelAt(x, y);
    };
    EXPECT_TRUE(Eventually([&] { return land() == kLandColour; }, 20s)) << land();
    EXPECT_TRUE(Eventually([&] { return !TileCreditShown(); }, 10s)) << Attribution();
    EXPECT_EQ(EvalInPage("window.__tiles.shown()"), "false");
    Screenshot("online-tiles-gone.png");

    services.Fail(Service::Tiles, Fault::None);
    // The page tries again when the map is next moved, some seconds on.
    EXPECT_TRUE(TilesComeOnMoving(land)) << land();
    EXPECT_TRUE(TileCreditShown()) << Attribution();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A map opened before the network was up (its probe failed) asks again
// when it is next moved, some seconds on, and the tiles come.
TEST_F(OnlineTest, TilesThatFailedAtOpenComeOnceTheServerAnswers)
{
    services.Fail(Service::Tiles, Fault::NotFound);
    const size_t asked = services.Requests(Service::Tiles).size();
    OpenShippedMap();
    ASSERT_TRUE(Eventually([&] { return services.Requests(Service::Tiles).size() > asked; }, 10s)) << "no probe";
    Pump(1500ms);  // the probe's answer handled
    ASSERT_EQ(EvalInPage("window.__tiles.shown()"), "false");

    services.Fail(Service::Tiles, Fault::None);
    EXPECT_TRUE(TilesComeOnMoving([&] { return LandPixel(); })) << LandPixel();
    EXPECT_TRUE(TileCreditShown()) << Attribution();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// What a person sees at the zooms the map is looked at over a city, a
// harbour and a coast: offline (the tile server gone), then over the
// stand-in's tiles, the note gone under them. Disabled (a skipped test would
// report the whole program skipped); run it to look at the map:
//   TALVOREN_SCREENSHOT_DIR=DIR online_test --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
TEST_F(OnlineTest, DISABLED_ScreenshotsOfTheMapOfflineAndOverTiles)
{
    services.Fail(Service::Tiles, Fault::Gone);
    OpenShippedMap();
    // The pin at Kowloon, the first of 九龙's namesakes picked, their list closed.
    Search("九龙");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
    EvalInPage("document.querySelector('.candidates button.candidate').click(); 0");
    ASSERT_TRUE(Eventually([&] { return std::abs(BoxLat() - 22.3) < 0.1; }, 10s)) << BoxLat();
    EvalInPage("document.querySelector('.candidates-close').click(); 0");
    const struct {
        const char* name;
        double lat, lng;
    } places[] = {{"beijing", 39.909, 116.397}, {"hong-kong", 22.30, 114.17}, {"qingdao", 36.06, 120.38}};
    const auto setView = [&](double lat, double lng, int zoom) {
        EvalInPage("__map.setView([" + std::to_string(lat) + "," + std::to_string(lng) + "], " + std::to_string(zoom) +
                   ", {animate: false}); 0");
    };
    // Away from the panels and the pin: a third of the way across, a third down.
    const auto offCentre = [&] {
        const double w = std::stod(EvalInPage("String(__map.getSize().x)")), h = std::stod(EvalInPage("String(__map.getSize().y)"));
        return PixelAt(w / 3, h / 3);
    };
    for (const bool online : {false, true}) {
        if (online) {
            // Tiles that failed at open are asked for again when the network comes back.
            services.Fail(Service::Tiles, Fault::None);
            EvalInPage("__tiles.probe(); 0");
        }
        for (const auto& p : places) {
            for (const int zoom : {5, 10, 13, 16}) {
                SCOPED_TRACE(std::string(p.name) + " at zoom " + std::to_string(zoom) + (online ? " online" : " offline"));
                setView(p.lat, p.lng, zoom);
                if (online) {
                    EXPECT_TRUE(Eventually([&] { return offCentre() == ServiceStandIn::kTileColour; }, 20s)) << offCentre();
                    EXPECT_TRUE(Eventually([&] { return EvalInPage("document.getElementById('offlineNote').hidden") == "true"; }, 10s));
                } else {
                    EXPECT_TRUE(Eventually([&] { return EvalInPage("__offline.urbanShown()") == (zoom >= 7 ? "true" : "false"); }, 20s));
                }
                Pump(1s);  // the canvases and labels painted
                Screenshot(std::string(online ? "online-" : "offline-") + p.name + "-" + std::to_string(zoom) + ".png");
            }
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- the geocoder --------------------------------------------------------------

// A name the offline data does not have.
constexpr const char* kUnknown = "Qzxvbn";

TEST_F(OnlineTest, TheGeocoderIsAskedAsItsPolicyAsks)
{
    services.Answer(kUnknown, {{"Qzxvbn Hill", "Qzxvbn Hill, Somewhere", 10.5, 20.25}});
    OpenShippedMap();

    // Typing into the page's own box asks nothing.
    const std::string box = EvalInPage("(r => r.x + r.width / 2 + ',' + (r.y + r.height / 2))"
                                       "(document.getElementById('cityName').getBoundingClientRect())");
    const auto comma = box.find(',');
    ClickWidget(GTK_WIDGET(Form1->WebBrowser1), std::stod(box.substr(0, comma)), std::stod(box.substr(comma + 1)));
    TypeText(Form1->Window(), kUnknown);
    ASSERT_TRUE(Eventually([&] { return EvalInPage("document.getElementById('cityName').value") == kUnknown; }, 5s));
    Pump(2500ms);
    EXPECT_EQ(GeocoderRequests(), 0u) << "asked while typing";
    // Enter searches: one request, naming the program.
    PressKeys(Form1->Window(), {"Return"});
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
    ASSERT_EQ(GeocoderRequests(), 1u);
    const auto first = services.Requests(Service::Geocoder)[0];
    EXPECT_EQ(first.query, kUnknown);
    EXPECT_NE(first.path.find("format=jsonv2"), std::string::npos) << first.path;
    EXPECT_NE(first.userAgent.find(std::string("Talvoren/") + TALVOREN_VERSION), std::string::npos) << first.userAgent;
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 20.25) < 1e-5 && std::abs(BoxLat() - 10.5) < 1e-5; }, 3s));
    // While its answer is shown, the geocoder's data is credited.
    EXPECT_NE(Attribution().find("地名搜索 © OpenStreetMap"), std::string::npos) << Attribution();

    // Searches back to back (only the last is shown): the geocoder sees them
    // a second apart or more, however late each one reached it.
    for (const char* name : {"Qzxvbn1", "Qzxvbn2", "Qzxvbn3"}) Search(name);
    ASSERT_TRUE(Eventually([&] { return GeocoderRequests() == 4 && EvalInPage("__done.at(-1).query") == "Qzxvbn3"; }, 15s))
        << GeocoderRequests();
    const auto requests = services.Requests(Service::Geocoder);
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].at - requests[i - 1].at, 999000) << "request " << i;  // a millisecond for rounding
    }
    // A name asked before is answered from memory.
    const int done = SearchesDone();
    Search(kUnknown);
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == done + 1; }, 15s));
    EXPECT_EQ(EvalInPage("__done.at(-1).found"), "true");
    Pump(1500ms);
    EXPECT_EQ(GeocoderRequests(), 4u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The geocoder's rows join the list, an offline place it also names listed
// once; the first is applied.
TEST_F(OnlineTest, GeocoderAnswersJoinTheOfflineOnesOnce)
{
    OpenShippedMap();
    // Where the offline data has 海淀区.
    Search("海淀区");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
    ASSERT_EQ(GeocoderRequests(), 0u) << "a district found offline asked the geocoder";
    const double lat = std::stod(EvalInPage("__done[0].result.lat")), lng = std::stod(EvalInPage("__done[0].result.lng"));

    const std::string address = "北京市海淀区中关村大街59号";
    services.Answer(address, {{"中国人民大学", "中国人民大学, 59号, 中关村大街, 海淀区, 北京市, 中国", 39.9700, 116.3120},
                              {"海淀区", "海淀区, 北京市, 中国", lat + 0.01, lng - 0.01}});
    Search(address);
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 2; }, 15s));
    EXPECT_EQ(GeocoderRequests(), 1u);
    EXPECT_EQ(EvalInPage("__done[1].source"), "nominatim");
    const auto names = CandidateNames();
    EXPECT_EQ(names, (std::vector<std::string>{"中国人民大学", "海淀区"}));
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 116.312) < 1e-5 && std::abs(BoxLat() - 39.97) < 1e-5; }, 3s));
    Screenshot("online-candidates.png");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A name that offline is only a small place's: online the geocoder is asked
// as well, and both are offered, the better first. 天坛 is a village of
// Shanxi offline, the temple in Beijing to the geocoder; 周庄 a town of
// 22,000 to both, listed once.
TEST_F(OnlineTest, ASmallPlaceBearingTheNameDoesNotKeepTheGeocoderFromBeingAsked)
{
    services.Answer("天坛", {{"天坛", "天坛, 东城区, 北京市, 中国", 39.8822, 116.4066, "tourism", "attraction", 30}});
    services.Answer("周庄", {{"周庄镇", "周庄镇, 昆山市, 苏州市, 江苏省, 中国", 31.1170, 120.8450, "boundary", "administrative", 14}});
    const struct {
        const char* name;
        double lng, lat;  // where the point goes
        size_t listed;    // at least
        const char* secondIn;  // words of the second one's context, or nullptr for one place only
    } cases[] = {
        {"天坛", 116.4066, 39.8822, 2, "山西"},
        {"周庄", 120.84427, 31.11788, 0, nullptr},
    };
    OpenShippedMap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t asked = GeocoderRequests();
        const int done = SearchesDone();
        Search(c.name);
        ASSERT_TRUE(Eventually([&] { return SearchesDone() == done + 1; }, 15s));
        EXPECT_EQ(GeocoderRequests(), asked + 1) << "the geocoder was not asked";
        EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - c.lng) < 1e-4 && std::abs(BoxLat() - c.lat) < 1e-4; }, 3s))
            << TextOf(Form1->Edit_citylng) << "," << TextOf(Form1->Edit_citylat);
        const auto names = CandidateNames();
        EXPECT_GE(names.size(), c.listed);
        if (c.secondIn) {
            EXPECT_NE(EvalInPage("__candidates()[1].ctx").find(c.secondIn), std::string::npos)
                << EvalInPage("__candidates()[1].ctx");
        } else {
            // The town and the geocoder's row for it are one place: one answer, no list.
            EXPECT_EQ(EvalInPage("__done.at(-1).source"), "gazetteer");
            EXPECT_EQ(EvalInPage("__candidates().filter(c => Math.abs(c.lat - 31.117) < 0.05).length"), "0");
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A failing geocoder is said to fail, in words that are not "未找到", and the
// map, the boxes and the window go on.
TEST_F(OnlineTest, AFailingGeocoderSaysSoAndTheMapGoesOn)
{
    const struct {
        const char* why;
        Fault fault;
        int retryAfter;
        const char* words;
    } cases[] = {
        {"404", Fault::NotFound, -1, "联网搜索失败：服务器出错（HTTP 404）"},
        {"500", Fault::ServerError, -1, "联网搜索失败：服务器出错（HTTP 500）"},
        {"broken JSON", Fault::BrokenJson, -1, "联网搜索失败：服务器的应答无法读取"},
        {"the network gone", Fault::Gone, -1, "联网搜索失败：网络不通"},
        {"429, Retry-After: 60", Fault::TooMany, 60, "联网搜索繁忙：60 秒后"},
        {"503, Retry-After: 120", Fault::Unavailable, 120, "联网搜索繁忙：120 秒后"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        services.Fail(Service::Geocoder, c.fault, {}, c.retryAfter);
        OpenShippedMap();  // a page of its own: nothing remembered from the case before
        const size_t asked = GeocoderRequests();
        Search(kUnknown);
        ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
        EXPECT_EQ(EvalInPage("__done[0].found"), "false");
        EXPECT_EQ(Message().rfind(c.words, 0), 0u) << Message();
        EXPECT_NE(Message(), "未找到");
        if (c.fault != Fault::Gone) {
            EXPECT_EQ(GeocoderRequests(), asked + 1);
        }
        // An offline guess is still offered, and said to be one.
        Search("津");
        ASSERT_TRUE(Eventually([&] { return SearchesDone() == 2; }, 15s));
        if (c.retryAfter > 0) {
            // Not asked again before the time it named, and the page says when.
            EXPECT_EQ(GeocoderRequests(), asked + 1);
            EXPECT_EQ(Message().rfind("联网搜索繁忙：", 0), 0u) << Message();
        }
        EXPECT_EQ(EvalInPage("document.getElementById('msg').hidden"), "false");
        EXPECT_NE(Message().find("离线"), std::string::npos) << Message();
        // The map is drawn and takes clicks.
        EXPECT_EQ(LandPixel() == kLandColour || LandPixel() == ServiceStandIn::kTileColour, true) << LandPixel();
        const auto [x, y] = PointOf(35, 65);
        ClickWidget(GTK_WIDGET(Form1->WebBrowser1), x, y);
        EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 65) < 1 && std::abs(BoxLat() - 35) < 1; }, 3s));
        if (c.fault == Fault::TooMany) Screenshot("online-geocoder-busy.png");
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

TEST_F(OnlineTest, ASlowGeocoderIsWaitedForWithTheMapInUse)
{
    services.Answer(kUnknown, {{"Qzxvbn Hill", "Qzxvbn Hill, Somewhere", -12.5, 30.75}});
    services.Fail(Service::Geocoder, Fault::Slow, 3000ms);
    OpenShippedMap();
    Search(kUnknown);
    // Meanwhile a click on the map is read at once.
    Pump(500ms);
    const auto [x, y] = PointOf(35, 65);
    ClickWidget(GTK_WIDGET(Form1->WebBrowser1), x, y);
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 65) < 1; }, 3s));
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
    EXPECT_EQ(EvalInPage("__done[0].found"), "true");
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 30.75) < 1e-5 && std::abs(BoxLat() + 12.5) < 1e-5; }, 3s));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// After the network went away the page does not ask for a while (a search
// answers from the offline data at once); then it asks again by itself.
TEST_F(OnlineTest, TheGeocoderIsAskedAgainOnceTheNetworkIsBack)
{
    services.Answer(kUnknown, {{"Qzxvbn Hill", "Qzxvbn Hill, Somewhere", 10.5, 20.25}});
    services.Fail(Service::Geocoder, Fault::Gone);
    OpenShippedMap();
    Search(kUnknown);
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
    EXPECT_EQ(Message().rfind("联网搜索失败：网络不通", 0), 0u) << Message();

    services.Fail(Service::Geocoder, Fault::None);
    const int done = SearchesDone();
    EXPECT_TRUE(Eventually([&] {
        Search(kUnknown);
        const int want = SearchesDone() + 1;
        Eventually([&] { return SearchesDone() == want; }, 15s);
        Pump(2s);
        return EvalInPage("__done[__done.length - 1].found") == "true";
    }, 60s)) << "never asked again";
    EXPECT_GT(SearchesDone(), done);
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 20.25) < 1e-5; }, 3s));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- long names ------------------------------------------------------------------

// A name of 120 characters without a space stays inside the candidate list
// and the readout panel, which stay inside the view.
TEST_F(OnlineTest, ALongNameStaysInsideTheListAndTheReadout)
{
    std::string longName;
    for (int i = 0; i < 120; ++i) longName += "长";
    const std::string latin(120, 'W');
    services.Answer(kUnknown, {{longName, longName + ", " + latin, 30.5, 114.3}, {latin, latin, 31.5, 115.3}});
    OpenShippedMap();
    Search(kUnknown);
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 15s));
    ASSERT_EQ(CandidateNames().size(), 2u);
    Eventually([&] { return EvalInPage("__map.getZoom()") == "12"; }, 5s);
    Screenshot("online-long-name.png");
    const std::string width = EvalInPage("String(innerWidth)");
    // Every element of both panels inside its panel, and the panels inside the view.
    const char* inside = R"(
((sel) => { const box = document.querySelector(sel).getBoundingClientRect();
  if (box.left < 0 || box.right > innerWidth || box.width > innerWidth * 0.6) return 'panel ' + JSON.stringify(box);
  const panel = document.querySelector(sel);
  // What a box inside clips (text cut with an ellipsis) is not seen.
  const clipped = (e) => { for (let p = e.parentElement; p && p !== panel; p = p.parentElement) if (getComputedStyle(p).overflowX !== 'visible') return true; return false; };
  for (const e of document.querySelectorAll(sel + ' *')) { if (clipped(e)) continue; const r = e.getBoundingClientRect();
    if (r.width && (r.left < box.left - 1 || r.right > box.right + 1)) return e.className + ' ' + e.id + ' ' + r.left + '-' + r.right + ' of ' + box.left + '-' + box.right;
    if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX === 'visible') return 'spills ' + e.className; }
  return 'inside'; }))";
    EXPECT_EQ(EvalInPage(std::string(inside) + "('.candidates')"), "inside");
    EXPECT_EQ(EvalInPage(std::string(inside) + "('.readout')"), "inside");
    EXPECT_EQ(EvalInPage("document.querySelector('.candidates').scrollWidth <= document.querySelector('.candidates').clientWidth"), "true");
    // Picked, the other long one fits as well.
    EvalInPage("document.querySelectorAll('.candidates button.candidate')[1].click(); 0");
    Pump(1500ms);
    EXPECT_EQ(EvalInPage(std::string(inside) + "('.readout')"), "inside");
    Screenshot("online-long-name-latin.png");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
