#pragma once

#include <string>
#include <string_view>

namespace mirl {

// The program's version, as built: "0.1.0"; "1.0" when the build gives none.
std::string appShortVersion();
// The build number; "1" when the build gives none.
std::string appBuildNumber();
// "version 1.2 · <code name> · build 7", leaving out what is missing.
std::string aboutVersionText(std::string_view shortVersion, std::string_view build);

}  // namespace mirl
