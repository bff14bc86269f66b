// Where the program's web site lives: the maker's web host (shown on the
// About page, used for the update page) and, on its bare domain, the map
// page; and the map page we ship, shown there when that address cannot be
// loaded. All are compiled in.
#pragma once

#include <string>

namespace bridge {

struct SiteAddress {
    std::string scheme;   // "https", or "http" for a local site
    std::string webHost;  // host[:port], e.g. "www.orvinta.example"
};

// The site this build talks to.
const SiteAddress& Site();
// Points the program at another site; for tests with a loopback server.
void SetSite(SiteAddress site);

inline constexpr const char* kMapPagePath = "/YingYong/Pelorique/api.asp";

// "www.example.org:8080" -> "example.org:8080"; a name without a dot stays.
std::string BareDomain(const std::string& webHost);
std::string MapPageAddress();
// The map page we ship, read once from the program's resources; empty when
// they hold none.
const std::string& ShippedMapPage();
// The update page without its version value: scheme://host/?v=
std::string UpdateAddressPrefix();

}  // namespace bridge
