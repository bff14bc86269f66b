// Loopback stand-ins for the map page's two outside services, the tile
// server and the geocoder, at the very addresses the page was built with
// (TALVOREN_TILE_URL, TALVOREN_GEOCODER_URL).
//
// The web view's network session is sent through a loopback proxy (this
// object): a CONNECT to a service's host is answered here, its TLS ended
// with a certificate made for the run and allowed for those hosts in that
// session only, and the request inside is answered as the service would,
// or with the fault asked for. Every other host is refused, so nothing
// leaves the machine. Each request is recorded with its time and headers.
#pragma once

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ServiceStandIn {
public:
    enum class Service { Tiles, Geocoder };
    enum class Fault {
        None,
        Slow,         // the answer after `delay`
        NotFound,     // 404
        TooMany,      // 429 with Retry-After: `retryAfter` seconds
        Unavailable,  // 503 with Retry-After: `retryAfter` seconds
        ServerError,  // 500
        NotAnImage,   // tiles: 200 image/png whose bytes are no image
        BrokenJson,   // geocoder: 200 application/json cut in the middle
        Gone,         // open connections cut, new ones refused by the proxy (502): no network
    };
    struct Request {
        Service service;
        std::string path;   // with its query
        std::string query;  // the geocoder's q, decoded
        std::string userAgent;
        gint64 at;  // g_get_monotonic_time() when it arrived, µs
    };
    // A geocoder answer, one row of Nominatim's jsonv2.
    struct Place {
        std::string name, displayName;
        double lat, lng;
        // What OpenStreetMap files it as, and its rank (16 a city, 19 a village, 30 a building).
        std::string category = "place", type = "city";
        int rank = 16;
    };
    // The colour every tile is filled with, "r,g,b": nothing of the offline map has it.
    static constexpr const char* kTileColour = "200,110,220";

    ServiceStandIn();  // listens on 127.0.0.1, a free port
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // Sends `session`'s traffic here (loopback addresses stay direct) and
    // trusts this stand-in's certificate for the two services' hosts there.
    void Route(WebKitNetworkSession* session);
    // What `service` does from now on; `delay` for Slow, `retryAfter` for
    // TooMany and Unavailable (a negative one: no Retry-After header).
    void Fail(Service service, Fault fault, std::chrono::milliseconds delay = {}, int retryAfter = -1);
    // The geocoder's rows for a query (compared as sent); any other query finds nothing.
    void Answer(const std::string& query, std::vector<Place> places);

    const std::vector<Request>& Requests() const { return requests_; }
    std::vector<Request> Requests(Service service) const;
    std::string ProxyUrl() const;

    static std::string Host(Service service);

private:
    struct Behaviour {
        Fault fault = Fault::None;
        std::chrono::milliseconds delay{};
        int retryAfter = -1;
    };
    static void HandleProxy(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer self);
    static void HandleService(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer self);
    struct Connect {
        ServiceStandIn* self;
        Service service;
    };
    static void Tunnel(SoupServerMessage* message, gpointer connect);
    void Respond(SoupServerMessage* message, Service service, const std::string& query);
    void CloseTunnels(std::optional<Service> of = std::nullopt);
    std::optional<Service> ServiceAt(const std::string& host) const;

    SoupServer* proxy_ = nullptr;     // the loopback listener, CONNECT only
    SoupServer* services_ = nullptr;  // answers inside the tunnels
    GTlsCertificate* certificate_ = nullptr;
    std::string directory_;
    unsigned port_ = 0;
    std::map<Service, Behaviour> behaviour_;
    std::map<std::string, std::vector<Place>> answers_;
    std::vector<Request> requests_;
    std::string tile_;  // a PNG
    std::vector<guint> timers_;
    std::vector<std::pair<Service, GIOStream*>> tunnels_;  // the TLS ends, owned
};

}  // namespace testing_support
