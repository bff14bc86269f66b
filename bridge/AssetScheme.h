// The program's own URI scheme for the map page's data:
// talvoren://site/assets/NAME is the file NAME that the site build wrote to
// assets/, compiled into the program's resources. Nothing else is served.
//
// The files are public data (what the npm packages ship), so a page of any
// origin in the view may read them; the scheme is secure (no mixed-content
// block on the https map page) and answers cross-origin requests.
#pragma once

#include "BuildConfig.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace bridge {

inline constexpr const char* kAssetScheme = TALVOREN_ASSET_SCHEME;

// The resource path behind `uri`, or nothing when `uri` is no asset address.
std::optional<std::string> AssetResourcePath(const char* uri);

// Serves the scheme to every view of `context`; once per context.
void ServeAssets(WebKitWebContext* context);

}  // namespace bridge
