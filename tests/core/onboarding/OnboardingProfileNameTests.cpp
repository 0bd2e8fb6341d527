/*
 * Checks that a typed profile name is trimmed, cut to 40 characters and compared with the names of
 * the other profiles, ignoring case and accents and passing over the profile's own entry.
 */
#include <gtest/gtest.h>

#include "core/onboarding/OnboardingProfileName.h"

namespace mirl {
namespace {

TEST(OnboardingProfileNameTest, TheNameCheck) {
    const Uuid own = Uuid::make(), work = Uuid::make();
    const std::string fifty(50, 'n');
    // The last name, 40 letters n, is there for the 50 typed ones: cut to 40 they equal it, so the
    // check must work on the shortened name.
    const std::vector<std::pair<Uuid, std::string>> profiles = {
        {own, "personal"}, {work, "Work"}, {Uuid::make(), "Café"}, {Uuid::make(), std::string(40, 'n')}};
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {"blank", " \n\t ", "give your profile a name"},
        {"empty", "", "give your profile a name"},
        {"another's name in other case and accents", "wórk", "another profile already uses this name"},
        {"cafe against Café", "cafe", "another profile already uses this name"},
        {"its own name", "Personal", std::nullopt},
        {"a new name", "  travel  ", std::nullopt},
        {"50 characters: their first 40 are another's", fifty, "another profile already uses this name"},
        {"49 characters of another kind", std::string(49, 'x'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(onboardingNameProblem(c.typed, profiles, own), c.problem) << c.name;
    EXPECT_EQ(onboardingNameCandidate("  " + fifty + "  "), std::string(40, 'n'));
    // Characters, not bytes: a flag is one.
    EXPECT_EQ(onboardingNameCandidate(std::string(39, 'a') + "🇩🇪🇫🇷"), std::string(39, 'a') + "🇩🇪");
}

}  // namespace
}  // namespace mirl
