#include <gtest/gtest.h>

#include "core/base/Json.h"
#include "core/model/UserAgentMode.h"

using namespace mirl;

TEST(UserAgentMode, FifteenModesWithRawValuesAndTitles) {
    struct Case {
        UserAgentMode mode;
        const char* raw;
        const char* title;
    };
    const Case cases[] = {
        {UserAgentMode::automatic, "automatic", "automatic"},
        {UserAgentMode::desktop, "desktop", "Safari · macOS"},
        {UserAgentMode::safariIPhone, "safariIPhone", "Safari · iPhone"},
        {UserAgentMode::safariIPad, "safariIPad", "Safari · iPad"},
        {UserAgentMode::edgeMac, "edgeMac", "Microsoft Edge · macOS"},
        {UserAgentMode::edgeWindows, "edgeWindows", "Microsoft Edge · Windows"},
        {UserAgentMode::edgeAndroid, "edgeAndroid", "Microsoft Edge · Android"},
        {UserAgentMode::chromeMac, "chromeMac", "Google Chrome · macOS"},
        {UserAgentMode::chromeWindows, "chromeWindows", "Google Chrome · Windows"},
        {UserAgentMode::chromeAndroid, "chromeAndroid", "Google Chrome · Android"},
        {UserAgentMode::chromeOS, "chromeOS", "Google Chrome · ChromeOS"},
        {UserAgentMode::firefoxMac, "firefoxMac", "Firefox · macOS"},
        {UserAgentMode::firefoxWindows, "firefoxWindows", "Firefox · Windows"},
        {UserAgentMode::firefoxAndroid, "firefoxAndroid", "Firefox · Android"},
        {UserAgentMode::custom, "custom", "custom\u2026"},
    };
    ASSERT_EQ(allUserAgentModes().size(), 15u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allUserAgentModes()[i], cases[i].mode);
        EXPECT_STREQ(toString(cases[i].mode), cases[i].raw);
        EXPECT_STREQ(title(cases[i].mode), cases[i].title);
        EXPECT_EQ(userAgentModeFromString(cases[i].raw), cases[i].mode);
        EXPECT_EQ(decodeDocument<UserAgentMode>(encodeDocument(cases[i].mode)), cases[i].mode);
    }
    EXPECT_FALSE(userAgentModeFromString("Desktop"));
    EXPECT_FALSE(userAgentModeFromString(""));
    EXPECT_THROW(decodeDocument<UserAgentMode>("\"Desktop\""), JsonError);
}

TEST(InspectorMode, TwoModesStoredByTheirText) {
    ASSERT_EQ(allInspectorModes(),
              (std::vector<InspectorMode>{InspectorMode::detached, InspectorMode::inline_}));
    EXPECT_EQ(encodeDocument(InspectorMode::inline_), "\"inline\"");
    EXPECT_EQ(inspectorModeFromString("detached"), InspectorMode::detached);
    EXPECT_FALSE(inspectorModeFromString("Inline"));
}
