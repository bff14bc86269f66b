/*
 * Plays the map tile and geocoder services on the local machine, so that a web view can be tested
 * without the network. Route() sends a WebKit session to a loopback proxy; for a CONNECT to either
 * service, the proxy takes over the connection, puts TLS on it with a certificate made at start,
 * and hands it to a second Soup server that never listens itself. That server records each request
 * and answers it by the fault set with Fail() and the places set with Answer(). All of this runs
 * in main loop callbacks on shared members without locks, so the loop must keep turning.
 */
#include "ServiceStandIn.h"

#include "BuildConfig.h"
#include "Desktop.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

namespace {

// host[:port] of an address such as "https://host:port/path/{z}".
std::string Authority(const std::string& address)
{
    const auto start = address.find("://") + 3;
    return address.substr(start, address.find('/', start) - start);
}

// Without a colon rfind gives npos, and the whole name comes back.
std::string WithoutPort(const std::string& authority) { return authority.substr(0, authority.rfind(':')); }

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Nominatim writes its numbers as decimal strings.
std::string JsonNumberText(double value)
{
    char text[32];
    // 52.5 becomes "52.5000000", with the quotes as part of the text.
    std::snprintf(text, sizeof text, "\"%.7f\"", value);
    return text;
}

std::string NominatimRows(const std::vector<ServiceStandIn::Place>& places)
{
    std::string out = "[";
    int id = 1000;
    for (const auto& p : places) {
        // Anything beyond the opening bracket means a row came before, so a comma is due. With no
        // places the result is "[]".
        if (out.size() > 1) out += ',';
        // The bounding box lists south, north, west and east, each 0.1 degrees from the point:
        // latitude 52.5 gives 52.4 and 52.6.
        out += "{\"place_id\":" + std::to_string(++id) + ",\"licence\":\"Data © OpenStreetMap contributors\"," +
               "\"lat\":" + JsonNumberText(p.lat) + ",\"lon\":" + JsonNumberText(p.lng) +
               ",\"category\":" + JsonText(p.category) + ",\"type\":" + JsonText(p.type) +
               ",\"place_rank\":" + std::to_string(p.rank) + ",\"importance\":0.6,\"addresstype\":" + JsonText(p.type) + "," +
               "\"name\":" + JsonText(p.name) + ",\"display_name\":" + JsonText(p.displayName) +
               ",\"boundingbox\":[" + JsonNumberText(p.lat - 0.1) + ',' + JsonNumberText(p.lat + 0.1) + ',' +
               JsonNumberText(p.lng - 0.1) + ',' + JsonNumberText(p.lng + 0.1) + "]}";
    }
    return out + "]";
}

// A 256 px tile of one colour, as PNG.
std::string TilePng()
{
    unsigned r = 0, g = 0, b = 0;
    // The colour is written as three decimal numbers from 0 to 255, which cairo wants as fractions
    // of 1.
    std::sscanf(ServiceStandIn::kTileColour, "%u,%u,%u", &r, &g, &b);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    // Cairo delivers the PNG in pieces, and each is appended to the string passed as the closure.
    cairo_surface_write_to_png_stream(surface, [](void* out, const unsigned char* data, unsigned length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }, &png);
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace

std::string ServiceStandIn::Host(Service service)
{
    // The port is dropped because certificate names and WebKit's per-host exception go by host
    // name alone.
    return WithoutPort(Authority(service == Service::Tiles ? TALVOREN_TILE_URL : TALVOREN_GEOCODER_URL));
}

ServiceStandIn::ServiceStandIn() : tile_(TilePng())
{
    char pattern[] = "/tmp/talvoren-services-XXXXXX";
    directory_ = mkdtemp(pattern);
    const std::string cert = directory_ + "/cert.pem", key = directory_ + "/key.pem";
    // One certificate serves both hosts. TLS clients check the alternative names rather than the
    // common name, so both must be listed here.
    const std::string names = "subjectAltName=DNS:" + Host(Service::Tiles) + ",DNS:" + Host(Service::Geocoder);
    // -nodes leaves the key unencrypted, since loading it below offers no way to give a
    // passphrase.
    if (RunWhilePumping({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                         "/CN=" + Host(Service::Tiles), "-addext", names}) != 0)
        throw std::runtime_error("service stand-in: openssl could not make a certificate");
    GError* error = nullptr;
    certificate_ = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    if (!certificate_) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("service stand-in: " + message);
    }
    // This server gets no listening address; its connections come from Tunnel() alone. A null path
    // makes the handler answer for every path.
    services_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(services_, nullptr, HandleService, this, nullptr);
    proxy_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(proxy_, nullptr, HandleProxy, this, nullptr);
    // Port 0 lets the system pick a free one, so test programs running side by side do not
    // collide. The number chosen is read back below.
    auto* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    const bool ok = soup_server_listen(proxy_, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    if (!ok) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("service stand-in: " + message);
    }
    GSList* uris = soup_server_get_uris(proxy_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

ServiceStandIn::~ServiceStandIn()
{
    // A delayed answer still holds a pointer to this object, so the timers go first. Removing one
    // also runs its destroy function, which releases the message it kept.
    for (const guint timer : timers_) g_source_remove(timer);
    CloseTunnels();
    soup_server_disconnect(proxy_);
    g_object_unref(proxy_);
    soup_server_disconnect(services_);
    g_object_unref(services_);
    g_clear_object(&certificate_);
    std::filesystem::remove_all(directory_);
}

void ServiceStandIn::Route(WebKitNetworkSession* session)
{
    // Loopback addresses bypass the proxy, so pages a test serves locally still load.
    const char* const direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(ProxyUrl().c_str(), direct);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    // WebKit would refuse the self-signed certificate. The exception covers this certificate on
    // these two hosts, and other hosts are checked as usual.
    for (const Service service : {Service::Tiles, Service::Geocoder})
        webkit_network_session_allow_tls_certificate_for_host(session, certificate_, Host(service).c_str());
}

void ServiceStandIn::Fail(Service service, Fault fault, std::chrono::milliseconds delay, int retryAfter)
{
    // Replaces the service's earlier setting whole and holds until the next call. A request
    // already waiting out a delay is answered by the new setting too.
    behaviour_[service] = {fault, delay, retryAfter};
    // Connections kept open from before are cut too, as a network going away cuts them.
    if (fault == Fault::Gone) CloseTunnels(service);
}

// Replaces what was set for the same query. The key has to equal the decoded q parameter exactly,
// and a query with no entry gets an empty list.
void ServiceStandIn::Answer(const std::string& query, std::vector<Place> places) { answers_[query] = std::move(places); }

std::vector<ServiceStandIn::Request> ServiceStandIn::Requests(Service service) const
{
    std::vector<Request> out;
    for (const auto& r : requests_)
        if (r.service == service) out.push_back(r);
    return out;
}

std::string ServiceStandIn::ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ServiceStandIn::CloseTunnels(std::optional<Service> of)
{
    // Without a service every tunnel is closed. Each entry owns one reference to its stream, which
    // is given up here.
    std::erase_if(tunnels_, [&](const auto& tunnel) {
        if (of && tunnel.first != *of) return false;
        g_io_stream_close(tunnel.second, nullptr, nullptr);
        g_object_unref(tunnel.second);
        return true;
    });
}

std::optional<ServiceStandIn::Service> ServiceStandIn::ServiceAt(const std::string& host) const
{
    // Tiles are tested first, so if both addresses shared a host, all requests would count as tile
    // requests.
    if (host == Host(Service::Tiles)) return Service::Tiles;
    if (host == Host(Service::Geocoder)) return Service::Geocoder;
    return std::nullopt;
}

void ServiceStandIn::HandleProxy(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                                 gpointer data)
{
    auto* self = static_cast<ServiceStandIn*>(data);
    GUri* uri = soup_server_message_get_uri(message);
    const auto service = self->ServiceAt(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
    // Comparing pointers works because libsoup interns its method names.
    if (soup_server_message_get_method(message) != SOUP_METHOD_CONNECT) {
        // An http:// service address comes to the proxy whole.
        if (service) HandleService(server, message, path, query, data);
        else soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
        return;
    }
    // Any other host is out of reach, as a proxy says of a host it cannot reach.
    if (!service || self->behaviour_[*service].fault == Fault::Gone) {
        soup_server_message_set_status(message, SOUP_STATUS_BAD_GATEWAY, nullptr);
        return;
    }
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // The TLS handshake may start only after the client has the whole 200 reply, so the takeover
    // waits for that signal. The Connect is freed along with the signal connection.
    g_signal_connect_data(message, "wrote-body", G_CALLBACK(Tunnel), new Connect{self, *service},
                          [](gpointer connect, GClosure*) { delete static_cast<Connect*>(connect); }, GConnectFlags(0));
}

void ServiceStandIn::Tunnel(SoupServerMessage* message, gpointer data)
{
    // Copied, because the original belongs to the message's signal connection, and the message
    // gives up its stream just below.
    const Connect connect = *static_cast<Connect*>(data);
    ServiceStandIn* self = connect.self;
    // From here the proxy server no longer reads or writes this connection. The TLS stream keeps
    // its own reference to it, so ours can go right after.
    GIOStream* stream = soup_server_message_steal_connection(message);
    GError* error = nullptr;
    GIOStream* tls = g_tls_server_connection_new(stream, self->certificate_, &error);
    g_object_unref(stream);
    if (!tls) {
        g_warning("service stand-in: %s", error->message);
        g_error_free(error);
        return;
    }
    // The tunnel's ends as the service sees them: this stand-in and a loopback client.
    GSocketAddress* local = g_inet_socket_address_new_from_string("127.0.0.1", self->port_);
    GSocketAddress* remote = g_inet_socket_address_new_from_string("127.0.0.1", 1);
    const bool accepted = soup_server_accept_iostream(self->services_, tls, local, remote, &error);
    g_object_unref(local);
    g_object_unref(remote);
    if (!accepted) {
        g_warning("service stand-in: %s", error->message);
        g_error_free(error);
        g_object_unref(tls);
        return;
    }
    // Our reference to the stream passes to the list, which is what lets Fail() cut a kept-alive
    // connection later.
    self->tunnels_.emplace_back(connect.service, tls);
}

void ServiceStandIn::HandleService(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query,
                                   gpointer data)
{
    auto* self = static_cast<ServiceStandIn*>(data);
    GUri* uri = soup_server_message_get_uri(message);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* host = soup_message_headers_get_one(headers, "Host");
    // The Host header decides, with its port removed, and the address of the request is used only
    // when there is no such header.
    const auto service = self->ServiceAt(WithoutPort(host ? host : g_uri_get_host(uri) ? g_uri_get_host(uri) : ""));
    if (!service) {
        soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
        return;
    }
    // Soup passes a null table when the address has no query string.
    const char* q = query ? static_cast<const char*>(g_hash_table_lookup(query, "q")) : nullptr;
    const char* agent = soup_message_headers_get_one(headers, "User-Agent");
    std::string path = g_uri_get_path(uri);
    if (g_uri_get_query(uri)) path += std::string("?") + g_uri_get_query(uri);
    // Recorded before any fault applies, so failed and delayed requests show up in Requests() as
    // well. A CONNECT the proxy turned down never gets here.
    self->requests_.push_back({*service, path, q ? q : "", agent ? agent : "", g_get_monotonic_time()});

    const Behaviour behaviour = self->behaviour_[*service];
    if (behaviour.fault != Fault::Slow) {
        self->Respond(message, *service, q ? q : "");
        return;
    }
    struct Later {
        ServiceStandIn* self;
        SoupServerMessage* message;
        Service service;
        std::string query;
        guint timer = 0;
    };
    // The extra reference keeps the message alive until the timer is done with it, even if the
    // client hangs up first.
    auto* later = new Later{self, SOUP_SERVER_MESSAGE(g_object_ref(message)), *service, q ? q : ""};
    // Without the pause Soup would send the unfinished response as soon as this handler returns.
    soup_server_message_pause(message);
    later->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(behaviour.delay.count()), [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        // Taken off the list first, since the source ends with this call and the destructor must
        // not remove it a second time.
        std::erase(later->self->timers_, later->timer);
        // Respond() looks up the behaviour again, so a Fail() made during the delay decides what
        // is sent.
        later->self->Respond(later->message, later->service, later->query);
        soup_server_message_unpause(later->message);
        return G_SOURCE_REMOVE;
    }, later, [](gpointer data) {
        // Runs both after the timer has fired and when the destructor removes it early, so the
        // message is released once either way.
        auto* later = static_cast<Later*>(data);
        g_object_unref(later->message);
        delete later;
    });
    self->timers_.push_back(later->timer);
}

void ServiceStandIn::Respond(SoupServerMessage* message, Service service, const std::string& query)
{
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // As both services answer: any page may read them.
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
    // And read when to ask again (Nominatim may keep it from the page; then the page backs off by itself).
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers", "Retry-After");
    const Behaviour behaviour = behaviour_[service];
    auto status = [&](unsigned code) {
        soup_server_message_set_status(message, code, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "error", 5);
    };
    switch (behaviour.fault) {
    case Fault::NotFound:
        return status(SOUP_STATUS_NOT_FOUND);
    case Fault::ServerError:
        return status(SOUP_STATUS_INTERNAL_SERVER_ERROR);
    case Fault::TooMany:
    case Fault::Unavailable:
        // A negative value leaves the header out, while 0 is sent as "0".
        if (behaviour.retryAfter >= 0)
            soup_message_headers_replace(headers, "Retry-After", std::to_string(behaviour.retryAfter).c_str());
        return status(behaviour.fault == Fault::TooMany ? 429 : SOUP_STATUS_SERVICE_UNAVAILABLE);
    case Fault::Gone:
        // An http:// address, asked of the proxy itself: out of its reach.
        return status(SOUP_STATUS_BAD_GATEWAY);
    // No fault, a delay that has run out, and the two faults that spoil only the body all go on to
    // a 200 answer.
    default:
        break;
    }
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    if (service == Service::Tiles) {
        // Status and content type still claim a PNG, so the failure appears only when the page
        // decodes it. For the geocoder this fault changes nothing.
        if (behaviour.fault == Fault::NotAnImage) {
            static const char kNoImage[] = "<html>this is no image</html>";
            soup_server_message_set_response(message, "image/png", SOUP_MEMORY_STATIC, kNoImage, sizeof kNoImage - 1);
        } else {
            soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY, tile_.data(), tile_.size());
        }
        return;
    }
    auto found = answers_.find(query);
    std::string body = NominatimRows(found == answers_.end() ? std::vector<Place>{} : found->second);
    // Half a body and a byte that is not valid in UTF-8: "[]" becomes "[" followed by 0xff, which
    // no JSON parser accepts.
    if (behaviour.fault == Fault::BrokenJson) body = body.substr(0, body.size() / 2) + "\xff";
    // Copied, because body is gone when this function returns and Soup sends the response later.
    soup_server_message_set_response(message, "application/json; charset=utf-8", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

}  // namespace testing_support
