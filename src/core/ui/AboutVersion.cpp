/*
 * Supplies the version and build number set at compile time, with fallbacks, and joins whichever
 * of version, code name and build a caller's arguments yield into one line.
 */
#include "core/ui/AboutVersion.h"

#include <vector>

#include "core/ui/AboutLinks.h"

#ifndef MIRL_SHORT_VERSION
#define MIRL_SHORT_VERSION ""
#endif
#ifndef MIRL_BUILD_NUMBER
#define MIRL_BUILD_NUMBER ""
#endif

namespace mirl {

std::string appShortVersion() {
    std::string version = MIRL_SHORT_VERSION;
    return version.empty() ? "1.0" : version;
}

std::string appBuildNumber() {
    std::string build = MIRL_BUILD_NUMBER;
    return build.empty() ? "1" : build;
}

std::string aboutVersionText(std::string_view shortVersion, std::string_view build) {
    std::vector<std::string> pieces;
    if (!shortVersion.empty()) pieces.push_back("version " + std::string(shortVersion));
    if (auto codename = releaseCodename(shortVersion)) pieces.push_back(*codename);
    if (!build.empty()) pieces.push_back("build " + std::string(build));
    std::string text;
    // The separator is added only once the text holds something, so a missing piece leaves no
    // stray dot: "1.2" and "7" without a code name give "version 1.2 · build 7".
    for (const auto& piece : pieces) text += (text.empty() ? "" : " \u00B7 ") + piece;
    return text;
}

}  // namespace mirl
