/*
 * Turns typed text into the profile name to store and checks that same candidate, so the check and
 * the stored name agree on trimming and length.
 */
#include "core/onboarding/OnboardingProfileName.h"

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

std::string onboardingNameCandidate(std::string_view text) {
    return characterPrefix(trimmedWhitespaceAndNewlines(text), onboardingNameLimit);
}

std::optional<std::string> onboardingNameProblem(std::string_view text,
                                                 const std::vector<std::pair<Uuid, std::string>>& profiles,
                                                 const Uuid& selectedProfileID) {
    std::string candidate = onboardingNameCandidate(text);
    if (candidate.empty()) return std::string(onboardingNameMissing);
    // The cut comes before the comparison, so a longer text conflicts with a profile named by its
    // first 40 characters.
    std::string key = folded(candidate);
    for (const auto& [id, name] : profiles)
        if (id != selectedProfileID && folded(name) == key) return std::string(onboardingNameTaken);
    return std::nullopt;
}

}  // namespace mirl
