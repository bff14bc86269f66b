#include "bridge/Site.h"

#include "BuildConfig.h"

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
    return dot == std::string::npos ? webHost : webHost.substr(dot + 1);
}

std::string MapPageAddress() { return Site().scheme + "://" + BareDomain(Site().webHost) + kMapPagePath; }

std::string UpdateAddressPrefix() { return Site().scheme + "://" + Site().webHost + "/?v="; }

}  // namespace bridge
