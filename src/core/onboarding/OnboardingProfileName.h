#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Uuid.h"

namespace mirl {

inline constexpr std::size_t onboardingNameLimit = 40;
inline constexpr const char* onboardingNameMissing = "give your profile a name";
inline constexpr const char* onboardingNameTaken = "another profile already uses this name";

// The name the first step stores: the text trimmed of white space and newlines, cut to its
// first 40 characters.
std::string onboardingNameCandidate(std::string_view text);

// Why the typed name can't be used, or none: an empty candidate, or one that another profile
// (`profiles`: ids and names in order) already has, case and accents aside. The profile being
// named never conflicts with itself.
std::optional<std::string> onboardingNameProblem(std::string_view text,
                                                 const std::vector<std::pair<Uuid, std::string>>& profiles,
                                                 const Uuid& selectedProfileID);

}  // namespace mirl
