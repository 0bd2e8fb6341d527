/*
 * Keeps the program's identifier in one string and derives from it whether clocks show real or
 * fixed time.
 */
#include "core/base/Edition.h"

namespace mirl {

namespace {

// Being local to a function, the string is constructed before its first use, even during static
// initialization.
std::string& identifierStorage() {
    static std::string identifier;
    return identifier;
}

}  // namespace

void setMainBundleIdentifier(std::string identifier) { identifierStorage() = std::move(identifier); }

const std::string& mainBundleIdentifier() { return identifierStorage(); }

bool isVardelIdentifier(std::string_view identifier) { return identifier == vardelBundleIdentifier; }

bool isVardelBuild() { return isVardelIdentifier(mainBundleIdentifier()); }

Date fixtureMoment() {
    static const Date moment = Date::fromUnixSeconds(1'791'590'940);
    return moment;
}

Date shownMoment(Date now) { return isVardelBuild() ? fixtureMoment() : now; }

}  // namespace mirl
