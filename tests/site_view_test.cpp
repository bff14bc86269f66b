// The shipped map page in the real web view of the real window, driven
// through the program: opening it (and what it falls back to), picking a
// point with the pointer, dragging the marker, the coordinate systems and
// the search box.
#include "BuildConfig.h"
#include "Desktop.h"
#include "FormFixture.h"
#include "bridge/Site.h"

#include "X11.h"
#undef Status  // Xlib's, not the fixture server's

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <tuple>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr const char* kShippedTitle = "地图选点";

// The tiles' address up to the first placeholder.
std::string TilePrefix()
{
    const std::string url = TALVOREN_TILE_URL;
    return url.substr(0, url.find('{'));
}

bool IsCoordinateText(const std::string& text) { return std::regex_match(text, std::regex(R"(-?\d{1,3}\.\d{6})")); }

// A loopback port that nothing listens on.
unsigned ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class SiteTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        resourceHandler_ = g_signal_connect(
            Form1->WebBrowser1, "resource-load-started",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
                static_cast<std::vector<std::string>*>(data)->emplace_back(webkit_web_resource_get_uri(resource));
            }),
            &resources);
    }

    void TearDown() override
    {
        if (Form1) {
            g_signal_handler_disconnect(Form1->WebBrowser1, resourceHandler_);
            webkit_network_session_set_proxy_settings(Session(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        }
        FormFixture::TearDown();
        bridge::SetSite({TALVOREN_WEB_SCHEME, TALVOREN_WEB_HOST});
    }

    WebKitNetworkSession* Session() const
    {
        return webkit_web_view_get_network_session(WEBKIT_WEB_VIEW(Form1->WebBrowser1));
    }

    // Every address off this machine goes through a loopback proxy that
    // nobody listens on: such a request fails at once, as offline, and
    // none leaves the machine (no name is looked up either).
    void KeepOnLoopback()
    {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
        const char* const direct[] = {"127.0.0.1", "localhost", nullptr};
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), direct);
        webkit_network_session_set_proxy_settings(Session(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }

    std::string Uri() const
    {
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(Form1->WebBrowser1));
        return uri ? uri : "";
    }
    bool Loading() const { return webkit_web_view_is_loading(WEBKIT_WEB_VIEW(Form1->WebBrowser1)); }

    // Opens the map as the button does and waits until a document other
    // than the blank one has finished loading at the map page address.
    void OpenMap()
    {
        toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
        ASSERT_TRUE(Eventually([&] {
            return Uri() == bridge::MapPageAddress() && !Loading() && EvalInPage("document.readyState") == "complete";
        }, 30s)) << "map page not loaded; at " << Uri();
    }

    void OpenShippedMap()
    {
        OpenMap();
        ASSERT_EQ(EvalInPage("document.title"), kShippedTitle);
        ASSERT_TRUE(Eventually([&] { return EvalInPage("window.__mapReady === true") == "true"; }, 30s))
            << "the world was never drawn";
    }

    // Where a point of the world is in the web view, in its own pixels.
    std::pair<double, double> PointOf(double lat, double lng)
    {
        const std::string xy =
            EvalInPage("(p => p.x + ',' + p.y)(__map.latLngToContainerPoint([" + std::to_string(lat) + ',' +
                       std::to_string(lng) + "]))");
        const auto comma = xy.find(',');
        return {std::stod(xy.substr(0, comma)), std::stod(xy.substr(comma + 1))};
    }

    // The world canvas's colour "r,g,b,a" under a point of the map: the
    // land's fill, or nothing where the sea (the map's background) shows
    // through.
    std::string WorldColourAt(double lat, double lng)
    {
        return EvalInPage("(() => { const c = __map.getPane('world').querySelector('canvas');"
                          " const r = c.getBoundingClientRect(), o = __map.getContainer().getBoundingClientRect();"
                          " const p = __map.latLngToContainerPoint([" + std::to_string(lat) + "," + std::to_string(lng) + "]);"
                          " const x = Math.round((p.x + o.left - r.left) * c.width / r.width),"
                          " y = Math.round((p.y + o.top - r.top) * c.height / r.height);"
                          " return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data).join(); })()");
    }

    std::string PageValue(const char* id) { return EvalInPage(std::string("document.getElementById('") + id + "').value"); }

    // The boxes once the program's own readout shows what the page shows.
    bool BoxesShowPageValues()
    {
        const std::string lng = PageValue("citylng"), lat = PageValue("citylat");
        return IsCoordinateText(lng) && IsCoordinateText(lat) && Text(Form1->Edit_citylng) == lng &&
               Text(Form1->Edit_citylat) == lat;
    }

    // The boxes as numbers; NaN when a box holds no number.
    double BoxLng() const { return ToNumber(TextOf(Form1->Edit_citylng)); }
    double BoxLat() const { return ToNumber(TextOf(Form1->Edit_citylat)); }
    static double ToNumber(const std::string& text) { return IsCoordinateText(text) ? std::stod(text) : NAN; }

    std::vector<std::string> resources;  // every resource the view started to load

private:
    gulong resourceHandler_ = 0;
};

// ---- opening the map -------------------------------------------------------

TEST_F(SiteTest, OfflineTheShippedPageIsShownAtTheMapAddressAndStaysOnLoopback)
{
    KeepOnLoopback();
    ASSERT_EQ(bridge::MapPageAddress(), std::string(TALVOREN_WEB_SCHEME) + "://" +
                                            bridge::BareDomain(TALVOREN_WEB_HOST) + "/YingYong/Pelorique/api.asp");
    OpenShippedMap();
    EXPECT_EQ(Uri(), bridge::MapPageAddress());
    // The world was read from the program's own data, not carried inline.
    EXPECT_NE(std::find(resources.begin(), resources.end(), "talvoren://site/assets/world-50m.bin"), resources.end());
    EXPECT_EQ(EvalInPage("location.href"), bridge::MapPageAddress());
    EXPECT_EQ(EvalInPage("typeof window.__map.getZoom"), "function");
    Screenshot("world-map.png");

    // The tile probe goes out after "load"; give it time to be asked for.
    Pump(1500ms);
    ASSERT_FALSE(resources.empty());
    for (const auto& uri : resources) {
        // The page's own data comes from the program, under its scheme.
        const bool allowed = uri == bridge::MapPageAddress() || uri == "about:blank" || uri.rfind("data:", 0) == 0 ||
                             uri.rfind("talvoren://site/assets/", 0) == 0 ||
                             uri.rfind(TilePrefix(), 0) == 0;
        EXPECT_TRUE(allowed) << "left the machine: " << uri;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A loopback HTTPS server whose certificate nobody trusts, with a page of
// its own at every path.
class UntrustedServer {
public:
    UntrustedServer()
    {
        char pattern[] = "/tmp/talvoren-tls-XXXXXX";
        directory_ = mkdtemp(pattern);
        const std::string cert = directory_ + "/cert.pem", key = directory_ + "/key.pem";
        const int made = RunWhilePumping({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                                          "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                          "subjectAltName=IP:127.0.0.1"});
        EXPECT_EQ(made, 0) << "openssl could not make a certificate";
        GError* error = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
        if (!certificate) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        server_ = soup_server_new("tls-certificate", certificate, nullptr);
        g_object_unref(certificate);
        soup_server_add_handler(server_, nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                                     gpointer) {
            static const char kBody[] = "<!doctype html><title>untrusted</title>";
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kBody, sizeof kBody - 1);
        }, nullptr, nullptr);
        auto* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
        if (!soup_server_listen(server_, address, SOUP_SERVER_LISTEN_HTTPS, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        g_object_unref(address);
        GSList* uris = soup_server_get_uris(server_);
        if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~UntrustedServer()
    {
        if (server_) {
            soup_server_disconnect(server_);
            g_object_unref(server_);
        }
        std::filesystem::remove_all(directory_);
    }
    UntrustedServer(const UntrustedServer&) = delete;
    UntrustedServer& operator=(const UntrustedServer&) = delete;
    unsigned Port() const { return port_; }

private:
    std::string directory_;
    SoupServer* server_ = nullptr;
    unsigned port_ = 0;
};

TEST_F(SiteTest, EveryHostThatCannotBeLoadedGetsTheShippedPage)
{
    UntrustedServer untrusted;
    ASSERT_NE(untrusted.Port(), 0u);
    const struct {
        const char* why;
        bridge::SiteAddress site;
    } cases[] = {
        {"refused", {"http", "www.127.0.0.1:" + std::to_string(ClosedPort())}},
        {"untrusted certificate", {"https", "www.127.0.0.1:" + std::to_string(untrusted.Port())}},
        {"no such name, written in capitals", {"https", "www.Orvinta.Example"}},
        {"no such name, default port written out", {"https", "www.orvinta.example:443"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        bridge::SetSite(c.site);
        const int before = DocumentsCompleted();
        toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
        // The blank page, then the map page or what stands in for it.
        std::string title;
        const bool shipped = Eventually([&] {
            if (DocumentsCompleted() < before + 2 || Loading()) return false;
            if (EvalInPage("document.readyState") != "complete") return false;
            title = EvalInPage("document.title");
            return title == kShippedTitle;
        }, 20s);
        EXPECT_TRUE(shipped) << "shows '" << title << "' at " << Uri() << " for " << bridge::MapPageAddress();
        if (shipped) {
            EXPECT_EQ(EvalInPage("typeof window.__map"), "object");
        }
    }
    EXPECT_TRUE(errors.empty());
}

// A loopback listener that takes every connection and either never answers
// or sends the headers and the start of its page at once, the rest only
// after `restAfter`.
class SlowListener {
public:
    explicit SlowListener(std::optional<std::chrono::milliseconds> restAfter = std::nullopt) : restAfter_(restAfter)
    {
        service_ = g_socket_service_new();
        auto* loopback = g_inet_socket_address_new_from_string("127.0.0.1", 0);
        GSocketAddress* bound = nullptr;
        GError* error = nullptr;
        if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), loopback, G_SOCKET_TYPE_STREAM,
                                           G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        } else {
            port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(loopback);
        g_signal_connect(service_, "incoming", G_CALLBACK(OnIncoming), this);
        g_socket_service_start(service_);
    }
    ~SlowListener()
    {
        for (auto* source : sources_) {
            g_source_destroy(source);
            g_source_unref(source);
        }
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
        for (auto* connection : connections_) {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            g_object_unref(connection);
        }
    }
    SlowListener(const SlowListener&) = delete;
    SlowListener& operator=(const SlowListener&) = delete;

    unsigned Port() const { return port_; }
    int Accepted() const { return int(connections_.size()); }
    static constexpr const char* kTitle = "slow host";
    static constexpr const char* kRest = "the rest of the page";

private:
    static gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
    {
        auto* self = static_cast<SlowListener*>(data);
        self->connections_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
        if (!self->restAfter_) return TRUE;
        // More than the engine reads before it looks at a response.
        Write(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"
                          "<!doctype html><html><head><title>" + std::string(kTitle) + "</title><!--" +
                          std::string(2048, '.') + "--></head><body>");
        GSource* rest = g_timeout_source_new(guint(self->restAfter_->count()));
        g_source_set_callback(rest, [](gpointer c) -> gboolean {
            auto* connection = static_cast<GSocketConnection*>(c);
            Write(connection, std::string(kRest) + "</body></html>");
            // End of the page; closing with the request unread would reset it.
            g_socket_shutdown(g_socket_connection_get_socket(connection), FALSE, TRUE, nullptr);
            return G_SOURCE_REMOVE;
        }, connection, nullptr);
        g_source_attach(rest, nullptr);
        self->sources_.push_back(rest);
        return TRUE;
    }
    static void Write(GSocketConnection* connection, const std::string& text)
    {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
    }

    std::optional<std::chrono::milliseconds> restAfter_;
    GSocketService* service_ = nullptr;
    unsigned port_ = 0;
    std::vector<GSocketConnection*> connections_;
    std::vector<GSource*> sources_;
};

// Every request of the view's network session goes to `proxy` while it lives.
class ProxiedSession {
public:
    ProxiedSession(WebKitWebView* view, const std::string& proxy) : session_(webkit_web_view_get_network_session(view))
    {
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
        webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }
    ~ProxiedSession() { webkit_network_session_set_proxy_settings(session_, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr); }
    ProxiedSession(const ProxiedSession&) = delete;
    ProxiedSession& operator=(const ProxiedSession&) = delete;

private:
    WebKitNetworkSession* session_;
};

TEST_F(SiteTest, AHostThatNeverAnswersGetsTheShippedPageWithinFiveSeconds)
{
    SlowListener silent;
    ASSERT_NE(silent.Port(), 0u);
    const std::string listener = "127.0.0.1:" + std::to_string(silent.Port());
    // The network process resolves names itself, out of a test's reach: a
    // proxy that never answers stands in for a name server that never does.
    const struct {
        const char* why;
        bridge::SiteAddress site;
        bool throughSilentProxy;
    } cases[] = {
        {"the host takes the connection and says nothing", {"http", "www." + listener}, false},
        {"the name is never resolved", {"https", TALVOREN_WEB_HOST}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::optional<ProxiedSession> proxied;
        if (c.throughSilentProxy) proxied.emplace(WEBKIT_WEB_VIEW(Form1->WebBrowser1), "http://" + listener);
        bridge::SetSite(c.site);
        const int accepted = silent.Accepted();
        EvalInPage("window.__before = true");  // the view keeps the last page meanwhile
        toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
        const gint64 clicked = g_get_monotonic_time();
        // A new document with the shipped page's head: in 5 s and a margin
        // for a shared machine.
        const bool shipped = Eventually([&] {
            return EvalInPage("document.title + !window.__before") == std::string(kShippedTitle) + "true";
        }, 9s);
        const double seconds = double(g_get_monotonic_time() - clicked) / G_USEC_PER_SEC;
        EXPECT_TRUE(shipped) << "still '" << EvalInPage("document.title") << "' at " << Uri();
        EXPECT_GT(silent.Accepted(), accepted) << "the listener was never asked";
        if (shipped) {
            EXPECT_EQ(Uri(), bridge::MapPageAddress());
            EXPECT_GE(seconds, 4.5) << "replaced before the host had its 5 s";
            EXPECT_TRUE(Eventually([&] { return EvalInPage("window.__mapReady === true") == "true"; }, 30s));
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(SiteTest, AHostThatHasBegunToAnswerIsWaitedFor)
{
    SlowListener slow(7s);  // the rest well after 5 s
    ASSERT_NE(slow.Port(), 0u);
    bridge::SetSite({"http", "www.127.0.0.1:" + std::to_string(slow.Port())});
    toolkit::Click(GTK_WIDGET(Form1->Button_LoadMap));
    std::string title, body;
    bool replaced = false;
    EXPECT_TRUE(Eventually([&] {
        title = EvalInPage("document.title");
        replaced = replaced || title == kShippedTitle;
        body = EvalInPage("document.body ? document.body.textContent : ''");
        return body == SlowListener::kRest;
    }, 20s)) << "shows '" << title << "': '" << body.substr(0, 80) << "'";
    EXPECT_FALSE(replaced) << "the shipped page stood in for a host that was answering";
    EXPECT_EQ(title, SlowListener::kTitle);
    EXPECT_EQ(Uri(), bridge::MapPageAddress());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SiteTest, AReachableHostsPageIsShownAsItIs)
{
    server.Page(bridge::kMapPagePath,
                "<!doctype html><title>fixture map</title>"
                "<input id=citylng value='12.500000'><input id=citylat value='-3.250000'>"
                "<input id=cityName><button id=btn>go</button>");
    bridge::SetSite({"http", "www." + server.HostPort()});
    OpenMap();
    EXPECT_EQ(Uri(), server.Url(bridge::kMapPagePath));
    EXPECT_EQ(EvalInPage("document.title"), "fixture map");
    EXPECT_EQ(EvalInPage("typeof window.__map"), "undefined");
    EXPECT_TRUE(server.WasRequested(bridge::kMapPagePath));
    // And the program reads that page's values.
    EXPECT_TRUE(WaitUntil([&] { return Text(Form1->Edit_citylng) == "12.500000"; }, 5s));
    EXPECT_EQ(Text(Form1->Edit_citylat), "-3.250000");
    EXPECT_TRUE(errors.empty());
}

TEST_F(SiteTest, AnHttpErrorPageIsShownNotTheShippedOne)
{
    server.Status(bridge::kMapPagePath, 404);
    bridge::SetSite({"http", "www." + server.HostPort()});
    OpenMap();
    EXPECT_EQ(EvalInPage("document.title"), "status");
    EXPECT_EQ(EvalInPage("typeof window.__map"), "undefined");
    Pump(500ms);
    EXPECT_EQ(EvalInPage("document.title"), "status");  // and not replaced later
}

// ---- data read on demand ----------------------------------------------------

constexpr const char* kFixtureAsset = "talvoren://site/assets/test-fixture.json";
constexpr const char* kFixtureText = "{\"名\":\"北京\",\"n\":[1,2,3]}\n";

class AssetTest : public SiteTest {
protected:
    // What the page's own fetch of `address` gave: "ok TYPE TEXT", "status N"
    // or "failed".
    std::string Fetch(const std::string& address)
    {
        EvalInPage("window.__fetched = undefined; fetch('" + address +
                   "').then(async r => __fetched = r.ok ? 'ok ' + r.headers.get('content-type') + ' ' + "
                   "await r.text() : 'status ' + r.status, () => __fetched = 'failed'); 0");
        EXPECT_TRUE(Eventually([&] { return EvalInPage("window.__fetched !== undefined") == "true"; }, 10s))
            << "no answer for " << address;
        return EvalInPage("window.__fetched");
    }
    void LoadLoopbackPage()
    {
        server.Page("/other", "<!doctype html><title>other origin</title>");
        Load(server.Url("/other"));
        ASSERT_EQ(EvalInPage("document.title"), "other origin");
    }
};

TEST_F(AssetTest, ThePagesReadTheProgramsDataFile)
{
    const std::string want = std::string("ok application/json ") + kFixtureText;
    // The shipped page at the https map address, under its own policy ...
    OpenShippedMap();
    EXPECT_EQ(Fetch(kFixtureAsset), want);
    // ... which lets it connect nowhere else on the machine.
    server.Page("/data", "{}", "application/json");
    EXPECT_EQ(Fetch(server.Url("/data")), "failed");
    EXPECT_FALSE(server.WasRequested("/data"));

    // The files are public: a page of any other origin reads them too.
    LoadLoopbackPage();
    EXPECT_EQ(Fetch(kFixtureAsset), want);
}

TEST_F(AssetTest, NothingButTheDataFilesIsServed)
{
    LoadLoopbackPage();
    const char* refused[] = {
        "talvoren://site/assets/missing.json",
        "talvoren://site/assets/",
        "talvoren://site/map.html",                        // in the resources, not data
        "talvoren://site/assets/../map.html",
        "talvoren://site/assets/%2e%2e%2fmap.html",
        "talvoren://site/assets/..%2f..%2fUnit1.css",
        "talvoren://site/assets/.test-fixture.json",
        "talvoren://other/assets/test-fixture.json",
        "talvoren://site:8080/assets/test-fixture.json",
        "talvoren://user@site/assets/test-fixture.json",
        "talvoren://site/assets/test-fixture.json?x=1",
    };
    for (const char* address : refused) EXPECT_EQ(Fetch(address), "failed") << address;
    EXPECT_EQ(Fetch(kFixtureAsset).substr(0, 3), "ok ");
    EXPECT_TRUE(errors.empty());
}

// ---- picking a point -------------------------------------------------------

TEST_F(SiteTest, AClickInTheMapShowsItsPointInBothBoxes)
{
    OpenShippedMap();
    // Central Asia: land, and clear of the page's panels in the first view.
    const auto [x, y] = PointOf(35, 65);
    ClickWidget(GTK_WIDGET(Form1->WebBrowser1), x, y);
    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s))
        << Text(Form1->Edit_citylng) << " / " << PageValue("citylng");
    // One pixel at the first zoom is about a third of a degree.
    EXPECT_NEAR(BoxLng(), 65, 1);
    EXPECT_NEAR(BoxLat(), 35, 1);
    EXPECT_TRUE(errors.empty());
}

// A script of the test's own that runs in the page's world at the start of
// every document while it lives, as a user script (the page's policy does
// not apply to it).
class PageScript {
public:
    PageScript(WebKitWebView* view, const std::string& source)
        : manager_(webkit_web_view_get_user_content_manager(view)),
          script_(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr))
    {
        webkit_user_content_manager_add_script(manager_, script_);
    }
    ~PageScript()
    {
        webkit_user_content_manager_remove_script(manager_, script_);
        webkit_user_script_unref(script_);
    }
    PageScript(const PageScript&) = delete;
    PageScript& operator=(const PageScript&) = delete;

private:
    WebKitUserContentManager* manager_;
    WebKitUserScript* script_;
};

// The page's read of the 50m world waits until __releaseWorld(); the coarse
// world the page carries is all there is meanwhile.
constexpr const char* kHoldTheWorld = R"(
(() => {
  const held = [];
  const fetch = window.fetch;
  window.__worldAsked = false;
  window.__releaseWorld = () => { for (const go of held.splice(0)) go(); };
  window.fetch = function (input, init) {
    if (!String(input && input.url || input).endsWith('/world-50m.bin')) return fetch.call(this, input, init);
    window.__worldAsked = true;
    return new Promise((go) => held.push(go)).then(() => fetch.call(this, input, init));
  };
})();
)";

// The colour of the world's canvas at a point of the view, "r,g,b".
constexpr const char* kWorldPixel =
    "((x, y) => { const c = document.querySelector('.leaflet-world-pane canvas'), b = c.getBoundingClientRect(); "
    "return [...c.getContext('2d').getImageData(Math.round((x - b.left) * c.width / b.width), "
    "Math.round((y - b.top) * c.height / b.height), 1, 1).data.slice(0, 3)].join(','); })";
constexpr const char* kLandColour = "247,244,236";  // #f7f4ec

TEST_F(SiteTest, AClickOnTheFirstFrameBeforeThe50mWorldIsThereReadsThePointUnderThePointer)
{
    GtkWidget* view = GTK_WIDGET(Form1->WebBrowser1);
    std::optional<PageScript> hold(std::in_place, WEBKIT_WEB_VIEW(view), kHoldTheWorld);
    OpenMap();
    ASSERT_EQ(EvalInPage("document.title"), kShippedTitle);
    ASSERT_TRUE(Eventually([&] { return EvalInPage("window.__timings.first !== null && __worldAsked") == "true"; }, 30s))
        << "no first frame";
    ASSERT_EQ(EvalInPage("window.__mapReady"), "false") << "the 50m world came though held";
    const std::string view0 = EvalInPage("__map.getCenter().toString() + ' ' + __map.getZoom()");
    Screenshot("first-frame-coarse.png");

    // The first frame is the world, where the readout says it is: land in
    // Central Asia, sea in the Atlantic.
    const auto [x, y] = PointOf(35, 65);
    const auto [seaX, seaY] = PointOf(0, -30);
    auto pixel = [&](double px, double py) {
        return EvalInPage(std::string(kWorldPixel) + "(" + std::to_string(px) + "," + std::to_string(py) + ")");
    };
    EXPECT_EQ(pixel(x, y), kLandColour);
    EXPECT_NE(pixel(seaX, seaY), kLandColour);

    ClickWidget(view, x, y);
    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s))
        << Text(Form1->Edit_citylng) << " / " << PageValue("citylng");
    EXPECT_NEAR(BoxLng(), 65, 1);
    EXPECT_NEAR(BoxLat(), 35, 1);
    // The rest of the readout follows once its own data is read.
    EXPECT_TRUE(Eventually([&] { return EvalInPage("document.getElementById('nearby').textContent") != ""; }, 10s));
    const std::string lng = Text(Form1->Edit_citylng), lat = Text(Form1->Edit_citylat);
    // And "复制经纬度坐标" copies it, the 50m world still held back.
    toolkit::Click(GTK_WIDGET(Form1->Button4));
    EXPECT_TRUE(Eventually([&] { return ReadClipboard() == lng + "," + lat; }, 5s)) << "clipboard: " << ReadClipboard();
    EXPECT_EQ(EvalInPage("window.__mapReady"), "false");

    // The 50m world takes the coarse one's place: the view, the point and
    // the boxes stay; land is still land, in every frame drawn meanwhile.
    EvalInPage("window.__frames = []; (function look() { if (window.__mapReady) return; __frames.push(" +
               std::string(kWorldPixel) + "(" + std::to_string(x) + "," + std::to_string(y) +
               ")); requestAnimationFrame(look); })(); __releaseWorld(); 0");
    ASSERT_TRUE(Eventually([&] { return EvalInPage("window.__mapReady === true") == "true"; }, 30s));
    hold.reset();
    EXPECT_GT(std::stoi(EvalInPage("__frames.length")), 1);
    EXPECT_EQ(EvalInPage("__frames.filter(p => p !== '" + std::string(kLandColour) + "').length"), "0")
        << EvalInPage("__frames.join(' ')");
    EXPECT_EQ(EvalInPage("__map.getCenter().toString() + ' ' + __map.getZoom()"), view0);
    EXPECT_EQ(pixel(x, y), kLandColour);
    EXPECT_NE(pixel(seaX, seaY), kLandColour);
    Screenshot("first-frame-full.png");
    Pump(1500ms);  // more than a readout tick
    EXPECT_EQ(Text(Form1->Edit_citylng), lng);
    EXPECT_EQ(Text(Form1->Edit_citylat), lat);
    EXPECT_EQ(PageValue("citylng"), lng);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The page's read of the 50m world answers bytes that are no world.
constexpr const char* kSpoilTheWorld = R"(
(() => {
  const fetch = window.fetch;
  window.fetch = function (input, init) {
    if (!String(input && input.url || input).endsWith('/world-50m.bin')) return fetch.call(this, input, init);
    return Promise.resolve(new Response(new Uint8Array(4096).fill(7)));
  };
})();
)";

TEST_F(SiteTest, A50mWorldThatIsNoWorldLeavesTheCoarseWorldWithItsLabelsAndClicks)
{
    GtkWidget* view = GTK_WIDGET(Form1->WebBrowser1);
    std::optional<PageScript> spoil(std::in_place, WEBKIT_WEB_VIEW(view), kSpoilTheWorld);
    OpenMap();
    ASSERT_EQ(EvalInPage("document.title"), kShippedTitle);
    ASSERT_TRUE(Eventually([&] { return EvalInPage("window.__mapReady === true") == "true"; }, 30s))
        << "the page waited for a world it could not draw";
    spoil.reset();
    EXPECT_EQ(EvalInPage("String(window.__timings.drawn)"), "null");
    // The coarse world is still drawn, the labels over it.
    ASSERT_TRUE(Eventually([&] { return EvalInPage("String((window.__labels?.drawn() ?? []).length > 0)") == "true"; }, 10s))
        << "no labels";
    const auto [x, y] = PointOf(35, 65);
    EXPECT_EQ(EvalInPage(std::string(kWorldPixel) + "(" + std::to_string(x) + "," + std::to_string(y) + ")"), kLandColour);
    Screenshot("world-spoilt.png");
    ClickWidget(view, x, y);
    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s));
    EXPECT_NEAR(BoxLng(), 65, 1);
    EXPECT_NEAR(BoxLat(), 35, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The search's code is read after the first frame: a search pressed as
// soon as the page has been parsed, before that code is there, is answered.
constexpr const char* kSearchAtOnce = R"(
addEventListener('DOMContentLoaded', () => {
  window.__early = { codeThere: !!document.querySelector('.candidates'), done: [] };
  addEventListener('search-done', (e) => __early.done.push(e.detail));
  document.getElementById('cityName').value = '北京';
  document.getElementById('btn').click();
});
)";

TEST_F(SiteTest, ASearchPressedBeforeTheSearchCodeIsThereIsAnswered)
{
    KeepOnLoopback();
    std::optional<PageScript> early(std::in_place, WEBKIT_WEB_VIEW(Form1->WebBrowser1), kSearchAtOnce);
    OpenMap();
    ASSERT_EQ(EvalInPage("window.__early.codeThere"), "false") << "the search's code was there already";
    ASSERT_TRUE(Eventually([&] { return EvalInPage("__early.done.length") == "1"; }, 15s)) << "no answer";
    early.reset();
    EXPECT_EQ(EvalInPage("__early.done[0].query"), "北京");
    EXPECT_EQ(EvalInPage("__early.done[0].found"), "true");
    EXPECT_TRUE(Eventually([&] {
        return std::abs(BoxLng() - 116.40) <= 0.05 && std::abs(BoxLat() - 39.90) <= 0.05 && BoxesShowPageValues();
    }, 5s)) << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SiteTest, DraggingTheMarkerMovesThePoint)
{
    OpenShippedMap();
    const auto [x, y] = PointOf(20, 20);  // Chad
    ClickWidget(GTK_WIDGET(Form1->WebBrowser1), x, y);
    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s));
    const double lng0 = BoxLng(), lat0 = BoxLat();

    // Grab the pin by its head (its tip is the point), move it right.
    const auto [rootX, rootY] = RootPoint(GTK_WIDGET(Form1->WebBrowser1), x, y - 22);
    constexpr int kRight = 120;
    auto at = [&](int dx) { return std::vector<std::string>{std::to_string(rootX + dx), std::to_string(rootY)}; };
    std::vector<std::string> argv{"xdotool", "mousemove", "--sync", at(0)[0], at(0)[1], "sleep", "0.2", "mousedown", "1"};
    for (int dx = 10; dx <= kRight; dx += 10) {
        argv.insert(argv.end(), {"sleep", "0.05", "mousemove", "--sync", at(dx)[0], at(dx)[1]});
    }
    argv.insert(argv.end(), {"sleep", "0.2", "mouseup", "1"});
    ASSERT_EQ(RunWhilePumping(argv), 0);

    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues() && BoxLng() > lng0 + 1; }, 3s))
        << "longitude stayed " << Text(Form1->Edit_citylng) << " (was " << lng0 << ")";
    // 120 px at zoom 2 (1024 px for 360°) is about 42°; the latitude stays.
    EXPECT_NEAR(BoxLng() - lng0, kRight * 360.0 / 1024, 3);
    EXPECT_NEAR(BoxLat(), lat0, 1);
    EXPECT_EQ(EvalInPage("document.getElementById('place').textContent"), "");
    EXPECT_TRUE(errors.empty());
}

// Presses the left button on a point of the view and moves it by `dx` pixels
// in steps, as a hand would.
void DragInView(GtkWidget* view, double x, double y, int dx)
{
    const auto [rootX, rootY] = RootPoint(view, x, y);
    auto at = [&](int d) { return std::vector<std::string>{std::to_string(rootX + d), std::to_string(rootY)}; };
    std::vector<std::string> argv{"xdotool", "mousemove", "--sync", at(0)[0], at(0)[1], "sleep", "0.2", "mousedown", "1"};
    const int step = dx < 0 ? -20 : 20;
    for (int d = step; std::abs(d) <= std::abs(dx); d += step) {
        argv.insert(argv.end(), {"sleep", "0.03", "mousemove", "--sync", at(d)[0], at(d)[1]});
    }
    argv.insert(argv.end(), {"sleep", "0.2", "mouseup", "1"});
    ASSERT_EQ(RunWhilePumping(argv), 0);
}

TEST_F(SiteTest, TheViewHoldsOneWorldSoAClickReadsWhatIsDrawnThere)
{
    OpenShippedMap();
    GtkWidget* view = GTK_WIDGET(Form1->WebBrowser1);
    // Zoomed out as far as the buttons go.
    for (int i = 0; i < 3; ++i) {
        const std::string box =
            EvalInPage("(r => r.x + r.width / 2 + ',' + (r.y + r.height / 2))"
                       "(document.querySelector('.leaflet-control-zoom-out').getBoundingClientRect())");
        const auto comma = box.find(',');
        ClickWidget(view, std::stod(box.substr(0, comma)), std::stod(box.substr(comma + 1)));
        Pump(600ms);
    }
    const int width = std::stoi(EvalInPage("__map.getSize().x"));
    EXPECT_GE(std::stod(EvalInPage("256 * 2 ** __map.getZoom()")), width) << "the world is narrower than the view";

    // Pulled hard towards the antimeridian from either side, then clicked
    // along the edge: what the box reads is the longitude drawn there.
    const struct {
        const char* side;
        double edge;
    } sides[] = {{"east", 180}, {"west", -180}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.side);
        // From one side of the view to the other, three times.
        const int reach = width - 80;
        for (int i = 0; i < 3; ++i) DragInView(view, side.edge > 0 ? width - 40 : 40, 200, side.edge > 0 ? -reach : reach);
        // Until the view has come to rest.
        ASSERT_TRUE(Eventually([&] {
            const std::string before = EvalInPage("__map.getCenter().toString()");
            Pump(250ms);
            return EvalInPage("__map.getCenter().toString()") == before;
        }, 5s));
        const double east = std::stod(EvalInPage("__map.getBounds().getEast()"));
        const double west = std::stod(EvalInPage("__map.getBounds().getWest()"));
        EXPECT_LE(east, 180.5);
        EXPECT_GE(west, -180.5);
        EXPECT_NEAR(side.edge > 0 ? east : west, side.edge, 2) << "not pulled to the edge";
        Screenshot(std::string("one-world-") + side.side + ".png");
        for (const double fromEdge : {15.0, 60.0, 140.0}) {
            const double x = side.edge > 0 ? width - fromEdge : fromEdge;
            const double y = PointOf(62, 0).second;  // Alaska and Chukotka
            ClickWidget(view, x, y);
            const double drawn =
                std::stod(EvalInPage("__map.containerPointToLatLng([" + std::to_string(x) + "," + std::to_string(y) + "]).lng"));
            ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues() && std::abs(BoxLng() - drawn) < 0.5; }, 3s))
                << "clicked where " << drawn << " is drawn, box reads " << Text(Form1->Edit_citylng);
            EXPECT_NEAR(BoxLat(), 62, 1);
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- the offline map ---------------------------------------------------------

TEST_F(SiteTest, OfflineTheMapNamesItsPlacesAndThePointsNearestPlace)
{
    OpenShippedMap();
    GtkWidget* view = GTK_WIDGET(Form1->WebBrowser1);
    const auto setView = [&](double lat, double lng, int zoom) {
        EvalInPage("__map.setView([" + std::to_string(lat) + "," + std::to_string(lng) + "], " + std::to_string(zoom) +
                   ", {animate: false}); 0");
        return Eventually([&] { return EvalInPage("!!window.__labels && __labels.drawn().length > 0") == "true"; }, 20s);
    };
    // Tiananmen, picked with the pointer at zoom 10.
    ASSERT_TRUE(setView(39.9042, 116.3975, 10)) << "no labels drawn";
    const auto [x, y] = PointOf(39.9042, 116.3975);
    ClickWidget(view, x, y);
    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s));
    // GeoNames puts Beijing a few hundred metres north of the square.
    EXPECT_TRUE(Eventually([&] {
        return std::regex_match(EvalInPage("document.getElementById('nearby').textContent"),
                                std::regex("北京 · 0\\.[1-9] km"));
    }, 10s)) << EvalInPage("document.getElementById('nearby').textContent");

    // Labels in Chinese, none over another, at every zoom looked at.
    const struct {
        const char* name;
        double lat, lng;
        int zoom;
        const char* label;
    } views[] = {
        {"beijing", 39.9, 116.4, 4, "北京"},      {"beijing", 39.9, 116.4, 8, "北京"},
        {"beijing", 39.91, 116.4, 10, "北京"},    {"beijing", 39.925, 116.404, 13, "景山"},
        {"pearl-river", 22.6, 113.6, 4, "广州"},  {"pearl-river", 22.6, 113.8, 8, "深圳"},
        {"pearl-river", 22.35, 114.1, 10, "香港"}, {"pearl-river", 22.545, 114.06, 13, "深圳"},
        {"europe", 48.5, 8, 4, "巴黎"},           {"europe", 48.8, 2.35, 8, "巴黎"},
        {"europe", 48.86, 2.35, 10, "巴黎"},      {"europe", 48.855, 2.35, 13, "巴黎"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::string(v.name) + " at zoom " + std::to_string(v.zoom));
        ASSERT_TRUE(setView(v.lat, v.lng, v.zoom));
        EXPECT_EQ(EvalInPage("__labels.drawn().some(l => l.label === '" + std::string(v.label) + "')"), "true")
            << EvalInPage("__labels.drawn().map(l => l.label).join(' ')");
        EXPECT_EQ(EvalInPage("(d => d.every((a, i) => d.slice(i + 1).every(b => a.right <= b.left || b.right <= a.left "
                             "|| a.bottom <= b.top || b.bottom <= a.top)))(__labels.drawn())"),
                  "true");
        if (v.zoom >= 4) {
            EXPECT_TRUE(Eventually([&] { return EvalInPage("__offline.divisionsShown()") == "true"; }, 20s));
        }
        Screenshot(std::string("offline-") + v.name + "-" + std::to_string(v.zoom) + ".png");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The finer map of China and its neighbours in the 1:50m world's place at
// city zoom, and the note where the offline map is coarser than its scale.
TEST_F(SiteTest, OfflineTheMapIsFinerInChinaAndSaysWhereItIsCoarse)
{
    KeepOnLoopback();
    OpenShippedMap();
    const auto setView = [&](double lat, double lng, int zoom) {
        EvalInPage("__map.setView([" + std::to_string(lat) + "," + std::to_string(lng) + "], " + std::to_string(zoom) +
                   ", {animate: false}); 0");
    };
    const auto state = [&] {
        return EvalInPage("[__offline.detailShown(), !document.getElementById('offlineNote').hidden, "
                          "document.querySelector('.leaflet-control-attribution').textContent.includes('OpenStreetMap')]"
                          ".join()");
    };
    constexpr const char* kLand = "247,244,236,255";

    // 九龙 lands at Kowloon; at zoom 13 its point is on the land, as the finer
    // coast has it (the 1:50m one put it in Victoria Harbour), with
    // OpenStreetMap's credit for that coast and the note, the lakes and
    // rivers being coarser.
    gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), "九龙");
    toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues() && std::abs(BoxLat() - 22.3) < 0.1; }, 10s))
        << Text(Form1->Edit_citylat);
    setView(BoxLat(), BoxLng(), 13);
    ASSERT_TRUE(Eventually([&] { return state() == "true,true,true"; }, 20s)) << state();
    EXPECT_TRUE(Eventually([&] { return WorldColourAt(BoxLat(), BoxLng()) == kLand; }, 5s)) << WorldColourAt(BoxLat(), BoxLng());
    EXPECT_EQ(EvalInPage("document.getElementById('offlineNote').textContent"), "离线地图：此比例下仅供参考");
    // Quiet: clear of the readout and of every label (once the labels' places are read).
    ASSERT_TRUE(Eventually([&] { return EvalInPage("String(!!window.__labels)") == "true"; }, 20s));
    EXPECT_EQ(EvalInPage("(() => { const n = document.getElementById('offlineNote').getBoundingClientRect();"
                         " const r = document.querySelector('.readout').getBoundingClientRect();"
                         " const o = __map.getContainer().getBoundingClientRect();"
                         " const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;"
                         " return apart(n, r) && __labels.drawn().every(l => apart({left: l.left + o.left, right: l.right + o.left,"
                         " top: l.top + o.top, bottom: l.bottom + o.top}, n)); })()"),
              "true");
    Screenshot("offline-kowloon-13.png");

    const struct {
        const char* name;
        double lat, lng;
        int zoom;
        const char* want;  // finer map shown, note shown, OpenStreetMap credited
    } views[] = {
        {"beijing", 39.9, 116.4, 5, "false,false,false"},     {"beijing", 39.9, 116.4, 8, "true,false,true"},
        {"beijing", 39.91, 116.4, 10, "true,true,true"},      {"beijing", 39.925, 116.404, 13, "true,true,true"},
        {"beijing", 39.925, 116.404, 16, "true,true,true"},   {"hong-kong", 22.3, 114.17, 5, "false,false,false"},
        {"hong-kong", 22.3, 114.17, 10, "true,true,true"},    {"hong-kong", 22.295, 114.17, 13, "true,true,true"},
        {"hong-kong", 22.295, 114.17, 16, "true,true,true"},  {"qingdao", 36.07, 120.38, 5, "false,false,false"},
        {"qingdao", 36.07, 120.38, 10, "true,true,true"},     {"qingdao", 36.06, 120.32, 13, "true,true,true"},
        {"qingdao", 36.06, 120.32, 16, "true,true,true"},     {"paris", 48.86, 2.35, 6, "false,false,false"},
        {"paris", 48.86, 2.35, 10, "false,true,false"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::string(v.name) + " at zoom " + std::to_string(v.zoom));
        setView(v.lat, v.lng, v.zoom);
        EXPECT_TRUE(Eventually([&] { return state() == v.want; }, 20s)) << state();
        Pump(300ms);  // the canvases painted
        Screenshot(std::string("offline-map-") + v.name + "-" + std::to_string(v.zoom) + ".png");
    }

    // Inside China every label is in Chinese: GeoNames' towns beside 北京 that
    // it names only in Latin letters (Baijian, Bangjun) by their towns' names,
    // Hong Kong's (Sha Tin, Wong Tai Sin) by its own Chinese names or not at all.
    for (const auto& [lat, lng, zoom] : {std::tuple{39.9, 116.4, 8}, std::tuple{22.35, 114.1, 10}}) {
        setView(lat, lng, zoom);
        ASSERT_TRUE(Eventually([&] { return EvalInPage("!!window.__labels && __labels.drawn().length > 10") == "true"; }, 20s));
        EXPECT_EQ(EvalInPage("__labels.drawn().filter(l => !/^\\p{Script=Han}+$/u.test(l.label)).map(l => l.label).join(' ')"), "")
            << "at zoom " << zoom;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The built-up areas filled quietly at city zoom, in China and abroad,
// over the land only (their coarse outlines reach into the sea); open
// country left bare, and nothing of them drawn below city zoom.
TEST_F(SiteTest, OfflineBuiltUpAreasAreFilledOverTheLandAtCityZoom)
{
    KeepOnLoopback();
    OpenShippedMap();
    // "shown|r,g,b,a": whether the layer is on the map, and the world
    // canvas's colour under a point of the map.
    const auto seen = [&](double lat, double lng) { return EvalInPage("__offline.urbanShown()") + '|' + WorldColourAt(lat, lng); };
    constexpr const char* kLand = "247,244,236,255";
    constexpr const char* kSea = "0,0,0,0";  // the map's background shows through
    enum class Seen { Filled, Land, Sea };
    const struct {
        const char* where;
        double lat, lng;
        int zoom;
        Seen want;
    } views[] = {
        {"tiananmen", 39.909, 116.397, 10, Seen::Filled},   {"tiananmen", 39.909, 116.397, 13, Seen::Filled},
        {"western-hills", 39.95, 115.7, 13, Seen::Land},     {"shunyi-farmland", 40.0, 116.8, 12, Seen::Land},
        {"paris", 48.86, 2.35, 11, Seen::Filled},            {"deep-bay", 22.44, 113.93, 12, Seen::Sea},
        {"tiananmen", 39.909, 116.397, 6, Seen::Land},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::string(v.where) + " at zoom " + std::to_string(v.zoom));
        EvalInPage("__map.setView([" + std::to_string(v.lat) + "," + std::to_string(v.lng) + "], " +
                   std::to_string(v.zoom) + ", {animate: false}); 0");
        const std::string shown = v.zoom >= 7 ? "true|" : "false|";
        const auto right = [&] {
            const std::string got = seen(v.lat, v.lng);
            if (got.rfind(shown, 0) != 0) return false;
            const std::string colour = got.substr(shown.size());
            switch (v.want) {
            case Seen::Filled: return colour != kLand && colour.ends_with(",255");
            case Seen::Land: return colour == kLand;
            case Seen::Sea: return colour == kSea;
            }
            return false;
        };
        EXPECT_TRUE(Eventually(right, 20s)) << seen(v.lat, v.lng);
        Screenshot(std::string("offline-urban-") + v.where + "-" + std::to_string(v.zoom) + ".png");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// At city zoom the map labels what a point is picked by: railway stations
// from zoom 11, metro stops from 13, airports from 9, each with its kind's
// mark, clear of the places' labels; OpenStreetMap credited while one of its
// stations is drawn. None is read before the map first comes that close.
TEST_F(SiteTest, OfflineTheMapLabelsStationsAndAirportsAtCityZoom)
{
    KeepOnLoopback();
    OpenShippedMap();
    const auto kinds = [&] {
        return EvalInPage("window.__labels ? [...new Set(__labels.drawn().filter(l => l.kind).map(l => l.kind))].sort().join() : 'none'");
    };
    const auto labelled = [&](const std::string& label, const std::string& kind) {
        return EvalInPage("String(!!window.__labels && __labels.drawn().some(l => l.label === '" + label + "' && l.kind === '" + kind +
                          "'))") == "true";
    };
    const auto credited = [&] { return EvalInPage("document.querySelector('.leaflet-control-attribution').textContent.includes('车站 ©')") == "true"; };
    const auto setView = [&](double lat, double lng, int zoom) {
        EvalInPage("__map.setView([" + std::to_string(lat) + "," + std::to_string(lng) + "], " + std::to_string(zoom) +
                   ", {animate: false}); 0");
    };

    setView(39.9, 116.4, 8);
    ASSERT_TRUE(Eventually([&] { return EvalInPage("!!window.__labels && __labels.drawn().length > 10") == "true"; }, 20s));
    Pump(500ms);
    EXPECT_EQ(kinds(), "");
    EXPECT_EQ(EvalInPage("String(__offline.landmarks === undefined)"), "true") << "read before zoom 9";

    const struct {
        const char* where;
        double lat, lng;
        int zoom;
        const char* label;  // one that must be drawn, of its kind
        const char* kind;
        const char* kinds;  // every kind drawn
        bool osm;
    } views[] = {
        {"beijing-capital-airport", 40.07, 116.55, 10, "北京首都国际机场", "airport", "airport", false},
        {"beijing", 39.90, 116.40, 11, "北京南站", "station", "station", true},
        {"beijing", 39.905, 116.40, 13, "北京站", "station", "station,subway", true},
        {"shanghai", 31.235, 121.475, 14, "南京东路站", "subway", "station,subway", true},
        {"paris", 49.0, 2.5, 10, "巴黎夏尔·戴高乐机场", "airport", "airport", false},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::string(v.where) + " at zoom " + std::to_string(v.zoom));
        setView(v.lat, v.lng, v.zoom);
        EXPECT_TRUE(Eventually([&] { return labelled(v.label, v.kind); }, 20s))
            << EvalInPage("__labels.drawn().map(l => l.label + ':' + (l.kind || '')).join(' ')");
        EXPECT_EQ(kinds(), v.kinds);
        EXPECT_TRUE(Eventually([&] { return credited() == v.osm; }, 5s)) << EvalInPage("document.querySelector('.leaflet-control-attribution').textContent");
        // One label over another nowhere, places' and landmarks' alike.
        EXPECT_EQ(EvalInPage("(d => d.every((a, i) => d.slice(i + 1).every(b => a.right <= b.left || b.right <= a.left "
                             "|| a.bottom <= b.top || b.bottom <= a.top)))(__labels.drawn())"),
                  "true");
        Pump(300ms);
        Screenshot(std::string("offline-landmarks-") + v.where + "-" + std::to_string(v.zoom) + ".png");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---- coordinate systems ------------------------------------------------------

// The shifted figures pin gcoord 1.0.8, the library the page converts
// with: its documented WGS-84 -> BD-09 example (Tiananmen), its GCJ-02 ->
// WGS-84 example read backwards (Heilongjiang) and its BD-09 of that GCJ-02
// point. They are no independent check of the datums; what this test holds
// to is that the chosen system reaches the page's boxes and the program's.
// Outside mainland China (Hong Kong too) both systems report the WGS-84 point.
struct Reference {
    const char* where;
    double lng, lat;  // WGS-84
    const char* system;
    double wantLng, wantLat;
};

TEST_F(SiteTest, TheChosenSystemConvertsThePickedPoint)
{
    const Reference references[] = {
        {"Tiananmen", 116.403988, 39.914266, "WGS84", 116.403988, 39.914266},
        {"Tiananmen", 116.403988, 39.914266, "BD09", 116.41661560068297, 39.92196580126834},
        {"Heilongjiang", 122.99395597, 44.99804071, "GCJ02", 123, 45},
        {"Heilongjiang", 122.99395597, 44.99804071, "BD09", 123.006365, 45.006369},
        {"Paris", 2.3488, 48.8534, "GCJ02", 2.3488, 48.8534},
        {"Hong Kong", 114.1694, 22.2936, "GCJ02", 114.1694, 22.2936},
        {"Seoul", 126.978, 37.5665, "BD09", 126.978, 37.5665},
        {"New York", -74.006, 40.7143, "GCJ02", -74.006, 40.7143},
    };
    OpenShippedMap();
    for (const auto& r : references) {
        SCOPED_TRACE(std::string(r.where) + " " + r.system);
        char script[256];
        std::snprintf(script, sizeof script, "__map.fire('click', {latlng: {lat: %.8f, lng: %.8f}}); 'ok'", r.lat,
                      r.lng);
        ASSERT_EQ(EvalInPage(script), "ok");
        ASSERT_EQ(EvalInPage(std::string("(s => { s.value = '") + r.system +
                             "'; s.dispatchEvent(new Event('change')); return s.value; })"
                             "(document.getElementById('crs'))"),
                  r.system);
        const std::string lng = PageValue("citylng"), lat = PageValue("citylat");
        ASSERT_TRUE(IsCoordinateText(lng) && IsCoordinateText(lat)) << lng << "," << lat;
        EXPECT_NEAR(std::stod(lng), r.wantLng, 1e-5);
        EXPECT_NEAR(std::stod(lat), r.wantLat, 1e-5);
        ReadOnce();
        EXPECT_EQ(Text(Form1->Edit_citylng), lng);
        EXPECT_EQ(Text(Form1->Edit_citylat), lat);
    }
    // Back to WGS-84 the page shows the point itself again.
    EvalInPage("(s => { s.value = 'WGS84'; s.dispatchEvent(new Event('change')); })(document.getElementById('crs'))");
    EXPECT_EQ(PageValue("citylng"), "-74.006000");
    EXPECT_EQ(PageValue("citylat"), "40.714300");
    EXPECT_TRUE(errors.empty());
}

// ---- searching through the program -----------------------------------------

class SearchTest : public SiteTest {
protected:
    void SetUp() override
    {
        SiteTest::SetUp();
        KeepOnLoopback();  // a miss asks Nominatim, which must not be asked for real
        OpenShippedMap();
        // Every finished search, as the page reports it.
        EvalInPage("window.__done = []; addEventListener('search-done', e => __done.push(e.detail)); 0");
    }
    void Search(const std::string& name)
    {
        gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), name.c_str());
        toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
    }
    int SearchesDone() { return std::stoi(EvalInPage("__done.length")); }
};

struct Place {
    const char* name;
    double lng, lat;
};

TEST_F(SearchTest, PlaceNamesMoveThePointToThePlace)
{
    const Place places[] = {
        {"北京", 116.40, 39.90}, {"上海", 121.47, 31.23}, {"Paris", 2.35, 48.85},
        {"New York", -74.01, 40.71}, {"广州市", 113.26, 23.13},
    };
    bool shot = false;
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        Search(place.name);
        // The first search unpacks the gazetteer; the boxes follow within a tick.
        EXPECT_TRUE(Eventually([&] {
            return std::abs(BoxLng() - place.lng) <= 0.05 && std::abs(BoxLat() - place.lat) <= 0.05;
        }, 8s)) << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
        EXPECT_EQ(EvalInPage("document.getElementById('cityName').value"), place.name);
        EXPECT_EQ(EvalInPage("document.getElementById('msg').hidden"), "true");
        if (!shot) {
            // Let the fly-to end before taking the picture.
            Eventually([&] { return EvalInPage("__map.getZoom()") == "10"; }, 5s);
            Screenshot("search-beijing.png");
            shot = true;
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SearchTest, AMissSaysSoAndKeepsThePoint)
{
    Search("北京");
    ASSERT_TRUE(Eventually([&] { return std::abs(BoxLng() - 116.40) <= 0.05; }, 8s));
    const std::string lng = Text(Form1->Edit_citylng), lat = Text(Form1->Edit_citylat);

    Search("Xqzvvy不存在");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 2; }, 15s));
    EXPECT_EQ(EvalInPage("__done[1].found"), "false");
    EXPECT_EQ(EvalInPage("__done[1].source"), "nominatim");
    EXPECT_TRUE(std::any_of(resources.begin(), resources.end(), [](const std::string& uri) {
        return uri.rfind(TALVOREN_GEOCODER_URL, 0) == 0;
    })) << "the miss never asked Nominatim";
    EXPECT_EQ(EvalInPage("document.getElementById('msg').hidden"), "false");
    // Asked, and no network to ask through: said so, not "未找到" (the place may exist).
    EXPECT_EQ(EvalInPage("document.getElementById('msg').textContent"), "联网搜索失败：网络不通；离线数据中没有这个地名");
    Pump(1500ms);  // more than a readout tick
    EXPECT_EQ(Text(Form1->Edit_citylng), lng);
    EXPECT_EQ(Text(Form1->Edit_citylat), lat);
    EXPECT_EQ(PageValue("citylng"), lng);
    EXPECT_EQ(PageValue("citylat"), lat);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A name several places carry: the best is applied at once, the others are
// listed; a click on another moves the point and the boxes there, and the
// window's "查询" still lands on the best.
TEST_F(SearchTest, ANameSeveralPlacesShareListsThemAndAnotherCanBePicked)
{
    GtkWidget* view = GTK_WIDGET(Form1->WebBrowser1);
    auto boxesAt = [&](double lng, double lat) {
        return std::abs(BoxLng() - lng) <= 1e-5 && std::abs(BoxLat() - lat) <= 1e-5 && BoxesShowPageValues();
    };
    Search("鼓楼区");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1; }, 10s));
    ASSERT_EQ(EvalInPage("__done[0].found"), "true");
    const double lng0 = std::stod(EvalInPage("__done[0].result.lng")), lat0 = std::stod(EvalInPage("__done[0].result.lat"));
    EXPECT_NEAR(lng0, 118.78, 0.1);  // 南京's, the most populous
    EXPECT_NEAR(lat0, 32.06, 0.1);
    EXPECT_TRUE(Eventually([&] { return boxesAt(lng0, lat0); }, 3s))
        << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);

    ASSERT_EQ(EvalInPage("document.querySelector('.candidates').hidden"), "false");
    const int listed = std::stoi(EvalInPage("document.querySelectorAll('.candidates button.candidate').length"));
    EXPECT_GE(listed, 4);  // 南京, 徐州, 福州, 开封
    EXPECT_LE(listed, 10);
    EXPECT_EQ(EvalInPage("document.querySelectorAll('.candidates button.candidate')[0].getAttribute('aria-current')"), "true");
    EXPECT_NE(EvalInPage("document.querySelectorAll('.candidates button.candidate')[1].textContent").find("鼓楼区"),
              std::string::npos);
    Eventually([&] { return EvalInPage("__map.getZoom()") == "12"; }, 5s);
    Screenshot("candidates.png");

    // A real click on the middle of an element of the page.
    const auto clickOn = [&](const std::string& element) {
        const std::string box = EvalInPage("(r => r.x + r.width / 2 + ',' + (r.y + r.height / 2))(" + element +
                                           ".getBoundingClientRect())");
        const auto comma = box.find(',');
        ClickWidget(view, std::stod(box.substr(0, comma)), std::stod(box.substr(comma + 1)));
    };
    // A real click on the second candidate.
    const double lng1 = std::stod(EvalInPage("__candidates()[1].lng")), lat1 = std::stod(EvalInPage("__candidates()[1].lat"));
    EXPECT_GT(std::abs(lng1 - lng0) + std::abs(lat1 - lat0), 0.5) << "the second is another city's";
    clickOn("document.querySelectorAll('.candidates button.candidate')[1]");
    EXPECT_TRUE(Eventually([&] { return boxesAt(lng1, lat1); }, 3s))
        << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
    EXPECT_EQ(EvalInPage("document.querySelectorAll('.candidates button.candidate')[1].getAttribute('aria-current')"), "true");
    EXPECT_NE(EvalInPage("document.getElementById('place').textContent").find("鼓楼区"), std::string::npos);
    Screenshot("candidates-second.png");

    // The list closed with a real click on its ×: the point stays (the click
    // went on to the map, which put the point under the × when the list had
    // emptied itself first).
    clickOn("document.querySelector('.candidates-close')");
    // The click reaches the page after ClickWidget returns.
    EXPECT_TRUE(Eventually([&] { return EvalInPage("document.querySelector('.candidates').hidden") == "true"; }, 3s));
    Pump(1500ms);  // more than a readout tick
    EXPECT_TRUE(boxesAt(lng1, lat1)) << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);

    // The window's 查询 again: the best one.
    Search("鼓楼区");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 2; }, 10s));
    EXPECT_TRUE(Eventually([&] { return boxesAt(lng0, lat0); }, 3s))
        << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A name found only loosely (one character, here a town of Japan) is listed
// as a guess and never put in the boxes; picking it does.
TEST_F(SearchTest, AGuessIsListedButNotApplied)
{
    Search("北京");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 1 && std::abs(BoxLng() - 116.40) <= 0.05; }, 10s));
    const std::string lng = Text(Form1->Edit_citylng), lat = Text(Form1->Edit_citylat);
    Search("津");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 2; }, 15s));
    EXPECT_EQ(EvalInPage("__done[1].found"), "false");
    EXPECT_EQ(EvalInPage("document.querySelector('.candidates').hidden"), "false");
    EXPECT_NE(EvalInPage("document.querySelector('.candidates-note').textContent").find("猜测"), std::string::npos);
    EXPECT_EQ(EvalInPage("document.querySelectorAll('.candidates [aria-current]').length"), "0");
    Screenshot("candidates-guess.png");
    Pump(1500ms);  // more than a readout tick
    EXPECT_EQ(Text(Form1->Edit_citylng), lng);
    EXPECT_EQ(Text(Form1->Edit_citylat), lat);
    // Picked, it is applied like any place.
    const double lng0 = std::stod(EvalInPage("__candidates()[0].lng"));
    EvalInPage("document.querySelector('.candidates button.candidate').click(); 0");
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - lng0) <= 1e-5; }, 3s));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A station and an airport land at their own points (OpenStreetMap's and
// Natural Earth's, site/data/), at a street's and an airport's zoom, their
// kind in the list when several are listed; OpenStreetMap is credited while
// its station is shown.
TEST_F(SearchTest, AStationAndAnAirportLandAtTheirOwnPointsWithTheirKind)
{
    struct Landmark {
        const char* name;
        double lng, lat;
        const char* zoom;
        const char* kind;
        bool osm;
    };
    const Landmark landmarks[] = {
        {"南京南站", 118.793142, 31.970714, "16", "车站", true},
        {"浦东机场", 121.801520, 31.152310, "13", nullptr, false},  // one place: no list
    };
    const double metre = 1.0 / 111200;
    int done = 0;
    for (const auto& l : landmarks) {
        SCOPED_TRACE(l.name);
        Search(l.name);
        ASSERT_TRUE(Eventually([&] { return SearchesDone() == done + 1; }, 10s));
        ++done;
        EXPECT_TRUE(Eventually([&] {
            return std::abs(BoxLat() - l.lat) <= 300 * metre &&
                   std::abs(BoxLng() - l.lng) * std::cos(l.lat * M_PI / 180) <= 300 * metre;
        }, 3s)) << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
        EXPECT_EQ(EvalInPage("document.getElementById('msg').hidden"), "true");
        EXPECT_TRUE(Eventually([&] { return EvalInPage("String(__map.getZoom())") == l.zoom; }, 5s))
            << "zoom " << EvalInPage("__map.getZoom()");
        // What the list says of the place applied (both 南京南站s are listed: the station and the metro stop).
        const std::string listed = EvalInPage(
            "(b => b ? b.textContent : document.querySelector('.candidates').hidden ? 'no list' : 'none applied')"
            "(document.querySelector('.candidates button.candidate[aria-current]'))");
        if (l.kind) EXPECT_NE(listed.find(l.kind), std::string::npos) << listed;
        else EXPECT_EQ(listed, "no list");
        EXPECT_EQ(EvalInPage("String(document.querySelector('.leaflet-control-attribution').textContent.includes('地名搜索'))"),
                  l.osm ? "true" : "false");
        Screenshot(l.osm ? "search-station.png" : "search-airport.png");
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A text far longer than any name is answered at once and holds nothing up;
// invisible marks before a name count for nothing.
TEST_F(SearchTest, ALongTextIsAnsweredAndTheNextSearchStillLands)
{
    Search(std::string(100000, 'a'));
    Search("\u202e\ufeff北京");
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 2; }, 10s));
    EXPECT_EQ(EvalInPage("__done[0].found"), "false");
    EXPECT_EQ(EvalInPage("__done[1].found"), "true");
    EXPECT_TRUE(Eventually([&] { return std::abs(BoxLng() - 116.40) <= 0.05 && std::abs(BoxLat() - 39.90) <= 0.05; }, 3s))
        << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
    Search(std::string(100000, 'a'));
    ASSERT_TRUE(Eventually([&] { return SearchesDone() == 3; }, 10s));
    EXPECT_EQ(EvalInPage("document.getElementById('msg').textContent").find("地名过长") != std::string::npos, true);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The first search after opening reads only the part of the data it needs;
// the figures (button to answer, in the page) are printed for the README.
TEST_F(SearchTest, TheFirstSearchAfterOpeningAnswers)
{
    EvalInPage("window.__took = []; document.getElementById('btn').addEventListener('click', () => "
               "(window.__t0 = performance.now()), true); addEventListener('search-done', () => "
               "__took.push(performance.now() - __t0)); 0");
    const Place places[] = {
        {"湖南省", 112.97, 28.20},       // first search: a division, at its capital
        {"北京市朝阳区", 116.49, 39.92},  // a compound name
        {"日本", 139.69, 35.69},         // a country, at its capital
        {"Москва", 37.62, 55.75},
        {"浦东新区", 121.57, 31.25},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const int before = SearchesDone();
        Search(place.name);
        ASSERT_TRUE(Eventually([&] { return SearchesDone() == before + 1; }, 10s)) << "no answer";
        EXPECT_EQ(EvalInPage("__done[__done.length - 1].found"), "true");
        EXPECT_TRUE(Eventually([&] {
            return std::abs(BoxLng() - place.lng) <= 0.15 && std::abs(BoxLat() - place.lat) <= 0.15;
        }, 3s)) << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat);
    }
    std::printf("search answer, ms: first %s, later %s\n", EvalInPage("__took[0].toFixed(1)").c_str(),
                EvalInPage("__took.slice(1).map(t => t.toFixed(1)).join(' ')").c_str());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// "复制经纬度坐标" puts the boxes' text on the clipboard; pasted into the
// place-name box and searched, it brings the point back with the same text,
// in each coordinate system (inside China the systems differ, elsewhere not).
TEST_F(SearchTest, CoordinatesPastedIntoThePlaceNameBoxComeBackExactly)
{
    const Place points[] = {{"Beijing", 116.397128, 39.916527}, {"Paris", 2.3522, 48.8566}};
    for (const char* system : {"WGS84", "GCJ02", "BD09"}) {
        ASSERT_EQ(EvalInPage(std::string("(s => { s.value = '") + system +
                             "'; s.dispatchEvent(new Event('change')); return s.value; })"
                             "(document.getElementById('crs'))"),
                  system);
        for (const auto& p : points) {
            SCOPED_TRACE(std::string(system) + " " + p.name);
            char click[160];
            std::snprintf(click, sizeof click, "__map.fire('click', {latlng: {lat: %.6f, lng: %.6f}}); 0", p.lat, p.lng);
            EvalInPage(click);
            ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s));
            const std::string copied = Text(Form1->Edit_citylng) + "," + Text(Form1->Edit_citylat);
            toolkit::Click(GTK_WIDGET(Form1->Button4));
            ASSERT_TRUE(Eventually([&] { return ReadClipboard() == copied; }, 5s)) << "clipboard: " << ReadClipboard();

            // Somewhere else first, so that the search has to move the point back.
            EvalInPage("__map.fire('click', {latlng: {lat: -10, lng: -50}}); 0");
            ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues() && std::abs(BoxLat() + 10) < 1; }, 3s));

            gtk_editable_set_text(GTK_EDITABLE(Form1->Edit_City), "");
            GtkWidget* text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(Form1->Edit_City)));
            ASSERT_TRUE(gtk_widget_activate_action(text ? text : GTK_WIDGET(Form1->Edit_City), "clipboard.paste", nullptr));
            ASSERT_TRUE(Eventually([&] { return Text(Form1->Edit_City) == copied; }, 5s)) << Text(Form1->Edit_City);
            toolkit::Click(GTK_WIDGET(Form1->Button_Cha));
            EXPECT_TRUE(Eventually([&] {
                return Text(Form1->Edit_citylng) + "," + Text(Form1->Edit_citylat) == copied;
            }, 8s)) << "boxes show " << Text(Form1->Edit_citylng) << "," << Text(Form1->Edit_citylat) << " for "
                    << copied;
        }
    }
    // Out of range: said so, and the point stays.
    const std::string lng = Text(Form1->Edit_citylng), lat = Text(Form1->Edit_citylat);
    Search("181.000000,39.916527");
    ASSERT_TRUE(Eventually([&] { return EvalInPage("document.getElementById('msg').hidden") == "false"; }, 5s));
    EXPECT_NE(EvalInPage("document.getElementById('msg').textContent").find("未找到"), std::string::npos);
    Pump(1500ms);
    EXPECT_EQ(Text(Form1->Edit_citylng), lng);
    EXPECT_EQ(Text(Form1->Edit_citylat), lat);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SearchTest, AnEmptyNameChangesNothing)
{
    // Before any point and after one.
    for (bool withPoint : {false, true}) {
        SCOPED_TRACE(withPoint ? "with a point" : "without a point");
        if (withPoint) {
            EvalInPage("__map.fire('click', {latlng: {lat: 10, lng: 20}}); 0");
            ASSERT_TRUE(Eventually([&] { return BoxesShowPageValues(); }, 3s));
        }
        const std::string lng = Text(Form1->Edit_citylng), lat = Text(Form1->Edit_citylat);
        const std::string view = EvalInPage("__map.getCenter().toString() + __map.getZoom()");
        Search("");
        Pump(1500ms);
        EXPECT_EQ(Text(Form1->Edit_citylng), lng);
        EXPECT_EQ(Text(Form1->Edit_citylat), lat);
        EXPECT_EQ(PageValue("citylng"), lng);
        EXPECT_EQ(EvalInPage("__map.getCenter().toString() + __map.getZoom()"), view);
        EXPECT_EQ(EvalInPage("document.getElementById('msg').hidden"), "true");
        EXPECT_EQ(SearchesDone(), 0);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
