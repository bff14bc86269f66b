/*
 * Keeps one site address for the whole program and builds the map and update addresses from it at
 * each call, so a changed site counts from the next call on.
 */
#include "bridge/Site.h"

#include "BuildConfig.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/Resources.h"

#include <gio/gio.h>

namespace bridge {

namespace {

SiteAddress& CurrentSite()
{
    static SiteAddress site{TALVOREN_WEB_SCHEME, TALVOREN_WEB_HOST};
    return site;
}

}  // namespace

const SiteAddress& Site() { return CurrentSite(); }

void SetSite(SiteAddress site) { CurrentSite() = std::move(site); }

std::string BareDomain(const std::string& webHost)
{
    const auto dot = webHost.find('.');
    // Only the first label goes: "a.b.example.org" gives "b.example.org", and a port stays
    // attached.
    return dot == std::string::npos ? webHost : webHost.substr(dot + 1);
}

std::string MapPageAddress() { return Site().scheme + "://" + BareDomain(Site().webHost) + kMapPagePath; }

const std::string& ShippedMapPage()
{
    static const std::string html = [] {
        toolkit::GBytesPtr bytes = toolkit::ServedResource(toolkit::ResourcePath("site/map.html"), nullptr);
        // An empty result is kept as well: the resource is not looked up again.
        if (!bytes) return std::string();
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        return std::string(data, size);
    }();
    return html;
}

std::string UpdateAddressPrefix() { return Site().scheme + "://" + Site().webHost + "/?v="; }

}  // namespace bridge
