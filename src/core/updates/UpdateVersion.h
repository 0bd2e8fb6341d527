#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace mirl {

// Orders two version texts as release feeds write them: runs of digits compare as numbers
// ("1.2" before "1.10"), a longer version after a shorter one ("1.0" before "1.0.1") unless
// what it adds past its zeros starts with letters, which marks a pre-release ("1.0b1" and
// "1.0.0b1" before "1.0"); trailing ".0" parts change nothing ("12" equals "12.0.0"). A total
// order: equal versions compare alike with every other.
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

// The system's version as major "." minor "." patch from os-release's VERSION_ID ("12" gives
// "12.0.0", "22.04" gives "22.4.0"); "0.0.0" when it holds no number.
std::string systemVersionText(std::string_view versionID);

// VERSION_ID of an os-release file's text; empty when it has none.
std::string osReleaseVersionID(std::string_view osRelease);

}  // namespace mirl
