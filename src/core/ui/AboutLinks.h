#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

class Url;

// The designer credited in the about window and on the about page, by name.
inline constexpr const char* aboutDesignerName = "quorvel";

// The browser's fixed outside links, made once on first use.
const Url& aboutSiteURL();         // the product's web site
const Url& reportProblemURL();     // its problem-report page ("/report")
const Url& developerSiteURL();     // the developer's web site
const Url& sourceRepositoryURL();  // the public source repository
// The product site with the path component "privacy" appended.
const Url& privacyPolicyURL();

// The code name of a release line, shown in the about window's version line: "morvane" for
// every 1.x version, none otherwise.
std::optional<std::string> releaseCodename(std::string_view shortVersion);

}  // namespace mirl
