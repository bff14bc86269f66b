/*
 * Answers HTTP requests from a table of routes held in memory. Page, Status and Hold each replace
 * the whole entry for a path, headers included, so Header has to follow them. Handle runs from the
 * main loop, so requests get answers only while the caller pumps it; it logs the path, then
 * replies, sends a 404 or parks the message until Release.
 */
#include "FixtureServer.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

FixtureServer::FixtureServer() : server_(soup_server_new(nullptr, nullptr))
{
    // A null path registers Handle for every path, so unknown ones are logged too.
    soup_server_add_handler(server_, nullptr, Handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 asks the system for a free port; the actual number is read back from the server's URI
    // below.
    auto* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
    const bool ok = soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    if (!ok) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("fixture server: " + message);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

FixtureServer::~FixtureServer()
{
    // Messages still parked carry the reference Handle took, which is given back here.
    for (auto& [path, route] : routes_)
        for (SoupServerMessage* message : route.waiting) g_object_unref(message);
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void FixtureServer::Page(const std::string& path, std::string body, std::string contentType)
{
    routes_[path] = {200, std::move(body), std::move(contentType)};
}

void FixtureServer::Status(const std::string& path, unsigned status)
{
    routes_[path] = {status, "<!doctype html><title>status</title><p>status page</p>", "text/html; charset=utf-8"};
}

void FixtureServer::Header(const std::string& path, std::string name, std::string value)
{
    // A path without a route gets an empty 200 one here.
    routes_[path].headers.emplace_back(std::move(name), std::move(value));
}

void FixtureServer::Hold(const std::string& path)
{
    routes_[path] = {200, "", "text/plain", true, {}};
}

void FixtureServer::Release(const std::string& path)
{
    Route& route = routes_[path];
    // Later requests for this path are now answered at once by Handle, with the empty body Hold
    // stored.
    route.held = false;
    for (SoupServerMessage* message : route.waiting) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "", 0);
        // Status and body must be set before this, as unpausing lets libsoup send the answer.
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
    route.waiting.clear();
}

std::string FixtureServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FixtureServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

bool FixtureServer::WasRequested(const std::string& path) const
{
    // The match is exact and the log holds no query: a request for "/a?x=1" is found as "/a". Held
    // and 404 paths count as well.
    return std::find(requests_.begin(), requests_.end(), path) != requests_.end();
}

void FixtureServer::Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    auto* self = static_cast<FixtureServer*>(data);
    self->requests_.emplace_back(path);
    auto route = self->routes_.find(path);
    if (route == self->routes_.end()) {
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    if (route->second.held) {
        soup_server_message_pause(message);
        // The extra reference keeps the message alive after this handler returns.
        route->second.waiting.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
        return;
    }
    soup_server_message_set_status(message, route->second.status, nullptr);
    for (const auto& [name, value] : route->second.headers)
        soup_message_headers_append(soup_server_message_get_response_headers(message), name.c_str(), value.c_str());
    // The body is copied because the route may be replaced before libsoup has sent it.
    soup_server_message_set_response(message, route->second.contentType.c_str(), SOUP_MEMORY_COPY,
                                     route->second.body.data(), route->second.body.size());
}

}  // namespace testing_support
