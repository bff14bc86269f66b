// Where the program's compiled-in resources live: the prefix CMakeLists.txt
// sets, which the resource lists are configured with too.
#pragma once

#include "BuildConfig.h"

#include <string>
#include <string_view>

namespace toolkit {

inline constexpr std::string_view kResourcePrefix = TALVOREN_RESOURCE_PREFIX "/";

// The path of the resource `name`, e.g. "Unit1.ui".
inline std::string ResourcePath(std::string_view name) { return std::string(kResourcePrefix).append(name); }

}  // namespace toolkit
