// Where the program's compiled-in resources live: the prefix CMakeLists.txt
// sets, which the resource lists are configured with too.
#pragma once

#include "BuildConfig.h"
#include "toolkit/GObjectPtr.h"

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace toolkit {

inline constexpr std::string_view kResourcePrefix = TALVOREN_RESOURCE_PREFIX "/";

// The path of the resource `name`, e.g. "Unit1.ui".
inline std::string ResourcePath(std::string_view name) { return std::string(kResourcePrefix).append(name); }

// The bytes of the resource at `path`, as g_resources_lookup_data gives them,
// or null with `error` set. A resource stored uncompressed is read in place
// from the program's file; those pages would stay counted in the program's
// memory long after they were served (the map's data: ~8 MB), so once the
// last reference to these bytes goes they are handed back to the kernel,
// which reads them from the file again should the resource be asked for again.
GBytesPtr ServedResource(const std::string& path, GError** error);

}  // namespace toolkit
