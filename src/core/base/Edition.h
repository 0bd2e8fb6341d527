#pragma once

#include <string>
#include <string_view>

#include "core/base/Date.h"

namespace mirl {

// The program's identifiers: the ordinary edition and the demonstration edition Vardel, which
// keeps its data apart and shows fixed data where live data would differ from run to run.
inline constexpr std::string_view regularBundleIdentifier = "app.quorvel.mirl";
inline constexpr std::string_view vardelBundleIdentifier = "app.quorvel.mirl.Vardel";

// The identifier the program runs as, set once by the program's entry before anything asks;
// empty until then (which counts as the ordinary edition).
void setMainBundleIdentifier(std::string identifier);
const std::string& mainBundleIdentifier();

// Exact and case-sensitive: "app.quorvel.mirl.vardel" is not the demonstration edition.
bool isVardelIdentifier(std::string_view identifier);
// Whether the program runs as the demonstration edition.
bool isVardelBuild();

// The demonstration's fixed moment, 10 October 2026 00:09:00 UTC: the time its clocks show
// and its weather's update time.
Date fixtureMoment();
// The time a clock shows: now, or the fixed moment in the demonstration edition.
Date shownMoment(Date now);

}  // namespace mirl
