/*
 * Checks how theme colors in a manifest are parsed, which themes are accepted, when a theme counts
 * as dark and what the default colors are. Small JSON texts go through parseJson into
 * manifestColor or colorThemeFromManifest, and the results are compared as channel values or hex
 * strings. The darkness test also puts a theme into a Profile, where the enabled flag, private
 * mode and the system's scheme bear on the outcome.
 */
#include <gtest/gtest.h>

#include "core/extensions/ExtensionThemes.h"
#include "core/extensions/PackageError.h"
#include "core/model/Profile.h"

namespace mirl {
namespace {

TEST(ExtensionThemes, ReadsManifestColors) {
    struct Case {
        const char* json;
        std::optional<std::array<double, 3>> rgb;
    };
    // Channels are scaled from 0-255 to 0-1, so 127.5 gives 0.5. A short form doubles each digit:
    // #abc reads as aa, bb, cc. A fourth number is accepted when it is 1 and refused at 0.5, and
    // space around a hex text is ignored.
    const Case cases[] = {
        {"[255, 0, 0]", std::array<double, 3>{1, 0, 0}},
        {R"("#ff0000")", std::array<double, 3>{1, 0, 0}},
        {R"("#F00")", std::array<double, 3>{1, 0, 0}},
        {R"(" #f00\n")", std::array<double, 3>{1, 0, 0}},
        {"[0, 0, 0, 1]", std::array<double, 3>{0, 0, 0}},
        {"[127.5, 0, 0]", std::array<double, 3>{0.5, 0, 0}},
        {R"("#abc")", std::array<double, 3>{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}},
        {"[0, 0, 0, 0.5]", std::nullopt},
        {"[0, 0, 0, 1, 1]", std::nullopt},
        {"[0, 0]", std::nullopt},
        {"[256, 0, 0]", std::nullopt},
        {"[-1, 0, 0]", std::nullopt},
        {R"(["0", 0, 0])", std::nullopt},
        {R"("ff0000")", std::nullopt},
        {R"("#ff00")", std::nullopt},
        {R"("#ff000000")", std::nullopt},
        {R"("#gg0000")", std::nullopt},
        {R"("red")", std::nullopt},
        {"7", std::nullopt},
        {"{}", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        auto color = manifestColor(parseJson(c.json));
        // Both sides must agree on whether there is a color, as the lines below dereference both.
        ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.json;
        if (!color) continue;
        EXPECT_EQ(color->hue, 0) << c.json;
        EXPECT_EQ(color->richness, 0.5) << c.json;
        EXPECT_DOUBLE_EQ(*color->red, (*c.rgb)[0]) << c.json;
        EXPECT_DOUBLE_EQ(*color->green, (*c.rgb)[1]) << c.json;
        EXPECT_DOUBLE_EQ(*color->blue, (*c.rgb)[2]) << c.json;
    }
    // 0.5 * 255 is 127.5, which rounds up to 128, hex 80.
    EXPECT_EQ(hexString(*manifestColor(parseJson("[127.5, 0, 0]"))), "#800000");
}

TEST(ExtensionThemes, NeedsAnInterfaceColor) {
    // The unreadable "blue" is dropped without failing the theme, because frame is still usable:
    // 10, 20, 30 become 0a, 14, 1e.
    auto theme =
        colorThemeFromManifest(parseJson(R"({"colors": {"frame": [10, 20, 30], "tab_text": "blue"}})"));
    EXPECT_EQ(theme.colors.size(), 1u);
    EXPECT_EQ(hexColors(theme), (std::map<std::string, std::string>{{"frame", "#0a141e"}}));
    auto toolbar = colorThemeFromManifest(parseJson(R"({"colors": {"popup": "#000", "toolbar": "#fff"}})"));
    // With both given, toolbar is the base color and popup is not.
    EXPECT_EQ(hexString(baseColor(toolbar)), "#ffffff");
    for (const char* json :
         {R"({"colors": {"ntp_background": "#fff"}})", R"({"images": {"theme_frame": "a.png"}})",
          R"({"colors": [1, 2]})", R"({"colors": {"frame": "white"}})", "{}"}) {
        try {
            colorThemeFromManifest(parseJson(json));
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << json;
        } catch (const PackageError& error) {
            EXPECT_EQ(error.reason(),
                      "This theme has no supported interface colors. mirl supports solid theme colors; theme "
                      "images "
                      "and image tints are not supported.");
        }
    }
}

TEST(ExtensionThemes, DecidesDarkByTheBaseColor) {
    auto themeOf = [](const char* frame) {
        return colorThemeFromManifest(parseJson(std::string(R"({"colors": {"frame": )") + frame + "}}"));
    };
    // The limit lies between grey 100 and grey 128.
    EXPECT_FALSE(isDark(themeOf("[128, 128, 128]")));
    EXPECT_TRUE(isDark(themeOf("[100, 100, 100]")));
    EXPECT_EQ(hexColors(themeOf("[255, 255, 255]")).at("frame"), "#ffffff");

    Profile profile;
    InstalledExtension record;
    record.colorTheme = themeOf("[100, 100, 100]");
    profile.extensions.push_back(record);
    profile.activeThemeID = record.id;
    EXPECT_TRUE(themeIsDark(profile, false));
    // A disabled extension's theme no longer counts, so the second argument decides.
    profile.extensions[0].enabled = false;
    EXPECT_FALSE(themeIsDark(profile, false));
    EXPECT_TRUE(themeIsDark(profile, true));
    profile.extensions[0].enabled = true;
    profile.extensions[0].colorTheme = themeOf("[250, 250, 250]");
    // Private mode is dark even with an enabled light theme, and it has no active theme.
    profile.privateMode = true;
    EXPECT_TRUE(themeIsDark(profile, false));
    EXPECT_EQ(activeColorTheme(profile), nullptr);
}

TEST(ExtensionThemes, DefaultColorsFollowTheScheme) {
    auto light = defaultHexColors(false);
    auto dark = defaultHexColors(true);
    EXPECT_EQ(light.size(), 9u);
    for (const char* name : {"popup", "popup_text", "popup_border", "toolbar", "toolbar_text", "frame",
                             "tab_background_text", "popup_highlight", "popup_highlight_text"}) {
        ASSERT_TRUE(light.count(name)) << name;
        // A hash sign and six digits.
        EXPECT_EQ(light[name].size(), 7u) << name;
    }
    EXPECT_NE(light["frame"], dark["frame"]);
    EXPECT_NE(light["popup_text"], dark["popup_text"]);
    EXPECT_EQ(light["popup"], light["frame"]);
}

}  // namespace
}  // namespace mirl
