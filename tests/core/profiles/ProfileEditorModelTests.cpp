/*
 * Checks how ProfileEditorModel moves values between a profile and its editor, and the names and
 * texts it forms. load copies a profile into editor values and apply writes them back in place.
 * The two limit differently: load passes the tint strength on as stored and limits only the
 * transparency, while apply limits both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/UnicodeText.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileEditorModel.h"

namespace mirl {
namespace editor_model_tests {

// NaN needs its own cases because comparisons with it are false: std::clamp, for one, hands it
// back unchanged.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ProfileEditorModelTest, LoadTakesTheStoredValues) {
    Profile profile;
    profile.name = "work";
    profile.emoji = "💼";
    profile.customIconPNG = Bytes{"png"};
    profile.tint = 3;
    profile.personalization = Personalization{};
    // This lies above 0.16, to which apply cuts the same value, and yet load returns it untouched.
    profile.personalization->tintStrength = 0.5;
    profile.personalization->customTint = ProfileColor{0.25, 1};
    profile.personalization->privateUsesProfileColor = true;
    profile.personalization->windowTransparency = 1.7;
    auto values = ProfileEditorModel::load(profile);
    EXPECT_EQ(values.name, "work");
    EXPECT_EQ(values.icon, "💼");
    EXPECT_EQ(values.customIconPNG, Bytes{"png"});
    // The strength as stored; the transparency limited.
    EXPECT_EQ(values.theme, (ThemeValues{3, ProfileColor{0.25, 1}, 0.5, 1}));
    EXPECT_TRUE(values.privateUsesProfileColor);

    struct Case {
        std::optional<double> stored;
        double loaded;
    };
    // An absent value, NaN and a negative number all load as 0, while 0.3 is within range and
    // passes through.
    for (const auto& c : {Case{std::nullopt, 0}, Case{nan, 0}, Case{-2, 0}, Case{0.3, 0.3}}) {
        profile.personalization->windowTransparency = c.stored;
        EXPECT_EQ(ProfileEditorModel::load(profile).theme.transparency, c.loaded);
    }
}

TEST(ProfileEditorModelTest, DefaultsWithoutPersonalization) {
    Profile profile;
    profile.emoji = "🦊";
    auto values = ProfileEditorModel::load(profile);
    EXPECT_EQ(values.theme, (ThemeValues{0, std::nullopt, 0.06, 0}));
    EXPECT_FALSE(values.privateUsesProfileColor);
    // A fresh editor before loading shows a seedling.
    EXPECT_EQ(ProfileEditorValues{}.icon, "🌱");
}

TEST(ProfileEditorModelTest, ApplyLimitsAndStoresDefiniteValues) {
    Profile profile;
    profile.name = "old";
    profile.history.push_back(Visit{});
    ProfileEditorValues values;
    // The name is trimmed before it is cut to 40 characters, so 40 letters remain. Cutting first
    // would count the two leading spaces and leave only 38.
    values.name = "  " + std::string(45, 'n') + " \n";
    values.icon = "🐙";
    values.theme = ThemeValues{5, ProfileColor{0.75, 1}, 0.5, 1.7};
    ProfileEditorModel::apply(values, profile);
    EXPECT_EQ(profile.name, std::string(40, 'n'));
    EXPECT_EQ(profile.emoji, "🐙");
    EXPECT_EQ(profile.tint, 5);
    ASSERT_TRUE(profile.personalization);
    // The default personalisation first, the edited values on it.
    Personalization expected;
    // The strength 0.5 is cut to its maximum of 0.16, and the transparency 1.7 below to 1.
    expected.tintStrength = 0.16;
    expected.customTint = ProfileColor{0.75, 1};
    expected.privateUsesProfileColor = false;
    expected.windowTransparency = 1;
    EXPECT_EQ(*profile.personalization, expected);
    // The profile is edited in place, so what the editor does not show, such as the history, must
    // survive.
    EXPECT_EQ(profile.history.size(), 1u);

    values.theme.strength = -1;
    values.theme.transparency = nan;
    values.customIconPNG.reset();
    ProfileEditorModel::apply(values, profile);
    EXPECT_EQ(profile.personalization->tintStrength, 0);
    EXPECT_EQ(profile.personalization->windowTransparency, 0);
    // NaN falls back to the default strength 0.06 and not to the lower limit 0, whereas NaN as a
    // transparency gives 0.
    values.theme.strength = nan;
    ProfileEditorModel::apply(values, profile);
    EXPECT_EQ(profile.personalization->tintStrength, 0.06);
}

TEST(ProfileEditorModelTest, NamesCountUserPerceivedCharacters) {
    // 45 family emoji, each one grapheme of several scalars.
    std::string family;
    for (int i = 0; i < 45; ++i) family += "👨‍👩‍👧";
    const auto saved = ProfileEditorModel::savedName(family);
    EXPECT_EQ(characterCount(saved), 40u);
    // Each family takes the same number of bytes, so 40 of 45 is exact: 18 bytes each make 810,
    // and 720 remain. A cut by bytes or scalars could split a family in the middle.
    EXPECT_EQ(saved.size(), family.size() / 45 * 40);
    EXPECT_TRUE(ProfileEditorModel::canSave(" a "));
    // A name needs something left after trimming, so white space alone cannot be saved.
    EXPECT_FALSE(ProfileEditorModel::canSave(" \n\t "));
    EXPECT_FALSE(ProfileEditorModel::canSave(""));
}

TEST(ProfileEditorModelTest, DeletionTexts) {
    EXPECT_EQ(ProfileEditorModel::deletionTitle("work"), "delete work?");
    const auto plain = ProfileEditorModel::deletionMessage(false);
    EXPECT_EQ(plain.rfind("This deletes this profile’s tabs", 0), 0u);
    EXPECT_NE(plain.find("from this computer. It cannot be undone."), std::string::npos);
    const auto synced = ProfileEditorModel::deletionMessage(true);
    // The synced text only puts one sentence in front, so the plain warning stays complete.
    EXPECT_EQ(synced, "Deleting this synced profile also removes it from your other syncing computers. " + plain);
    EXPECT_EQ(ProfileEditorModel::deleteHelp(false), "keep at least one regular profile");
    EXPECT_EQ(ProfileEditorModel::pendingCleanupMessage("disk full"),
              "The profile was deleted, but some data cleanup is pending: disk full");
}

}  // namespace editor_model_tests
}  // namespace mirl
