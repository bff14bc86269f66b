// Points the program at another site for one scope (a loopback server),
// and back at the built one however the scope ends.
#pragma once

#include "BuildConfig.h"
#include "bridge/Site.h"

namespace testing_support {

class SiteOverride {
public:
    explicit SiteOverride(const bridge::SiteAddress& site) { bridge::SetSite(site); }
    ~SiteOverride() { bridge::SetSite({TALVOREN_WEB_SCHEME, TALVOREN_WEB_HOST}); }
    SiteOverride(const SiteOverride&) = delete;
    SiteOverride& operator=(const SiteOverride&) = delete;
};

}  // namespace testing_support
