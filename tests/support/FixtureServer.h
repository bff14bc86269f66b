// A loopback HTTP server for fixture pages (libsoup 3), with a log of
// every path it was asked for.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class FixtureServer {
public:
    FixtureServer();  // listens on 127.0.0.1, a free port
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Serves `body` (text/html, UTF-8) at `path`.
    void Page(const std::string& path, std::string body, std::string contentType = "text/html; charset=utf-8");
    // Answers `path` with an HTTP status and a small page.
    void Status(const std::string& path, unsigned status);
    // Adds a header to the answer of `path` (served already).
    void Header(const std::string& path, std::string name, std::string value);
    // Requests for `path` wait, unanswered, until Release(path) answers
    // them with an empty page: a page that asks synchronously is held still.
    void Hold(const std::string& path);
    void Release(const std::string& path);

    std::string HostPort() const;  // "127.0.0.1:PORT"
    std::string Url(const std::string& path) const;
    const std::vector<std::string>& Requests() const { return requests_; }
    bool WasRequested(const std::string& path) const;

private:
    static void Handle(SoupServer*, SoupServerMessage*, const char* path, GHashTable*, gpointer self);

    struct Route {
        unsigned status = 200;
        std::string body;
        std::string contentType;
        bool held = false;
        std::vector<SoupServerMessage*> waiting = {};  // held requests, owned
        std::vector<std::pair<std::string, std::string>> headers = {};
    };
    SoupServer* server_;
    unsigned port_ = 0;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
};

}  // namespace testing_support
