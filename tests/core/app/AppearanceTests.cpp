/*
 * Checks how the colour scheme is decided and who hears of it. The desktop's scheme comes from the
 * portal's value with the toolkit's as fallback, and the user's stored choice is then laid over
 * that desktop scheme. These two steps are tested as tables run through free functions, so a new
 * rule is a new row. The last test takes one MirlAppearance through a series of updates, and its
 * counts build on the order of the calls.
 */
#include <gtest/gtest.h>

#include "core/app/Appearance.h"
#include "support/MemoryUserDefaults.h"

using namespace mirl;

namespace {

constexpr auto light = ColorScheme::light;
constexpr auto dark = ColorScheme::dark;

}  // namespace

TEST(Appearance, TheDesktopSchemeComesFromThePortalElseTheToolkit) {
    struct Case {
        std::optional<std::uint32_t> portal;
        bool toolkitDark;
        ColorScheme expected;
    };
    const Case cases[] = {
        {1u, false, dark},          {1u, true, dark},    // prefers dark
        {2u, true, light},          {2u, false, light},  // prefers light
        {0u, true, dark},           {0u, false, light},  // no preference: the toolkit's choice
        {std::nullopt, true, dark}, {std::nullopt, false, light},
        {7u, true, dark},  // a value the portal does not define counts as none
    };
    // All rows share one assertion, so the message has to tell them apart: it prints the portal's
    // value, with -1 for none, then the toolkit's flag.
    for (const auto& c : cases)
        EXPECT_EQ(colorSchemeFromDesktop(c.portal, c.toolkitDark), c.expected)
            << (c.portal ? static_cast<int>(*c.portal) : -1) << " " << c.toolkitDark;
}

TEST(Appearance, TheStoredChoiceForcesASchemeOrFollowsTheDesktop) {
    struct Case {
        std::optional<JsonValue> stored;
        ColorScheme system;
        ColorScheme expected;
        const char* windowClass;
    };
    const Case cases[] = {
        {JsonValue("dark"), light, dark, "mirl-dark"},
        {JsonValue("dark"), dark, dark, "mirl-dark"},
        {JsonValue("light"), dark, light, "mirl-light"},
        {JsonValue("light"), light, light, "mirl-light"},
        {JsonValue("system"), dark, dark, "mirl-dark"},
        {JsonValue("system"), light, light, "mirl-light"},
        {std::nullopt, dark, dark, "mirl-dark"},
        {JsonValue("Dark"), light, light, "mirl-light"},  // exact values only
        {JsonValue(true), dark, dark, "mirl-dark"},       // not text: as "system"
    };
    for (const auto& c : cases) {
        test::MemoryUserDefaults defaults;
        // An absent choice leaves the key unset in fresh defaults, which is another case than a
        // stored value of the wrong type.
        if (c.stored) defaults.set(appearanceChoiceKey, *c.stored);
        const auto scheme = chosenColorScheme(defaults, c.system);
        EXPECT_EQ(scheme, c.expected) << (c.stored ? writeJson(*c.stored) : "unset");
        EXPECT_STREQ(colorSchemeClass(scheme), c.windowClass);
    }
    // Pins the key's text: a choice already stored under it would not be found under another name.
    EXPECT_STREQ(appearanceChoiceKey, "mirl.appearance");
}

TEST(Appearance, ObserversHearOfARealSchemeChangeAndOfEveryAccentChange) {
    MirlAppearance appearance;
    int announcements = 0, schemeChanges = 0;
    appearance.objectWillChange.connect([&] { ++announcements; });
    appearance.systemScheme.changed().connect([&] { ++schemeChanges; });

    appearance.updateSystemScheme(light);
    EXPECT_EQ(announcements, 0) << "the same scheme again";
    appearance.updateSystemScheme(dark);
    EXPECT_EQ(appearance.systemScheme.get(), dark);
    EXPECT_EQ(schemeChanges, 1);
    appearance.updateSystemScheme(dark);
    EXPECT_EQ(schemeChanges, 1);

    appearance.accentDidChange();
    appearance.accentDidChange();
    EXPECT_EQ(appearance.accentRevision.get(), 2);
    EXPECT_EQ(appearance.systemScheme.get(), dark);
    EXPECT_EQ(schemeChanges, 1);
    // One real scheme change and two accent changes make 1 + 2 = 3; the two repeated schemes added
    // nothing.
    EXPECT_EQ(announcements, 3);
}
