// Where the program's compiled-in resources live: the prefix declared in
// data/talvoren.gresource.xml.in.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

inline constexpr std::string_view kResourcePrefix = "/org/orvinta/Talvoren/";

// The path of the resource `name`, e.g. "Unit1.ui".
inline std::string ResourcePath(std::string_view name) { return std::string(kResourcePrefix).append(name); }

}  // namespace toolkit
