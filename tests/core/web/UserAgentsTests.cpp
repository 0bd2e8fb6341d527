/*
 * Checks how a user agent is chosen for a mode, and which texts are accepted from a user or a
 * page. Preset modes give a fixed text, while automatic and desktop extend the base agent with a
 * Safari version. Custom mode trims and checks the text given, and yields no agent when it fails.
 * The expected Safari version is read from installedSafariVersion(), so these tests do not depend
 * on the machine they run on.
 */
#include <gtest/gtest.h>

#include "core/web/UserAgents.h"

using namespace mirl;
using namespace mirl::WebKitAdapter;

TEST(UserAgents, PresetsAreTheFixedTextsOfTheirBrowsers) {
    const std::pair<UserAgentMode, const char*> cases[] = {
        {UserAgentMode::safariIPhone,
         "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/18.0 Mobile/15E148 Safari/604.1"},
        {UserAgentMode::safariIPad,
         "Mozilla/5.0 (iPad; CPU OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/18.0 "
         "Mobile/15E148 Safari/604.1"},
        {UserAgentMode::edgeMac,
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/140.0.0.0 Safari/537.36 Edg/140.0.0.0"},
        {UserAgentMode::edgeWindows,
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
         "Safari/537.36 Edg/140.0.0.0"},
        {UserAgentMode::edgeAndroid,
         "Mozilla/5.0 (Linux; Android 15; Pixel 9) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
         "Mobile Safari/537.36 EdgA/140.0.0.0"},
        {UserAgentMode::chromeMac,
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/140.0.0.0 Safari/537.36"},
        {UserAgentMode::chromeWindows,
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
         "Safari/537.36"},
        {UserAgentMode::chromeAndroid,
         "Mozilla/5.0 (Linux; Android 15; Pixel 9) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
         "Mobile Safari/537.36"},
        {UserAgentMode::chromeOS,
         "Mozilla/5.0 (X11; CrOS x86_64 16093.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
         "Safari/537.36"},
        {UserAgentMode::firefoxMac,
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7; rv:140.0) Gecko/20100101 Firefox/140.0"},
        {UserAgentMode::firefoxWindows,
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:140.0) Gecko/20100101 Firefox/140.0"},
        {UserAgentMode::firefoxAndroid,
         "Mozilla/5.0 (Linux; Android 15; Pixel 9; rv:140.0) Gecko/20100101 Firefox/140.0"},
    };
    // A base and a custom text are passed along as well, so a preset that mixed in either of them
    // would fail the comparison.
    for (const auto& [mode, agent] : cases)
        EXPECT_EQ(userAgent(mode, builtInBaseUserAgent, "ignored"), agent) << toString(mode);
}

TEST(UserAgents, AutomaticAndDesktopBuildASafariAgentFromTheBase) {
    std::string expected = builtInBaseUserAgent;
    // The base names WebKit but no Safari, so both tokens are appended. A missing custom text
    // makes no difference in these two modes.
    expected += " Version/" + installedSafariVersion() + " Safari/605.1.15";
    EXPECT_EQ(userAgent(UserAgentMode::automatic, builtInBaseUserAgent, std::nullopt), expected);
    EXPECT_EQ(userAgent(UserAgentMode::desktop, builtInBaseUserAgent, std::nullopt), expected);
    // The expected text above is built from the same constant, so a changed base would still match
    // it. The length check is what notices an accidental edit here.
    EXPECT_EQ(std::string(builtInBaseUserAgent).size(), 88u);
}

TEST(UserAgents, SafariAgentKeepsANamedSafariAndTakesTheWholeWebKitVersion) {
    // An agent that already names Safari is returned as it is, which keeps the token from being
    // added twice. Without an AppleWebKit token the Safari number falls back to 605.1.15. With
    // one, the number is copied up to the space, so a version of five parts is not cut after the
    // third.
    const std::pair<const char*, std::string> cases[] = {
        {"Foo Safari/1", "Foo Safari/1"},
        {"Mozilla/5.0 (X11)", "Mozilla/5.0 (X11) Version/" + installedSafariVersion() + " Safari/605.1.15"},
        {"Mozilla/5.0 (X11) AppleWebKit/612.1.27.0.1 (KHTML, like Gecko)",
         "Mozilla/5.0 (X11) AppleWebKit/612.1.27.0.1 (KHTML, like Gecko) Version/" +
             installedSafariVersion() + " Safari/612.1.27.0.1"},
    };
    for (const auto& [base, agent] : cases) EXPECT_EQ(safariUserAgent(base), agent) << base;
}

TEST(UserAgents, CustomAgentsAreTrimmedAndChecked) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> agent;
    };
    // The length limit is 1024 characters, inclusive. Outer spaces and tabs go first, and whatever
    // remains must be ASCII without control characters, so a tab is fine at the ends and refused
    // in the middle. The Unicode-space case is split into two literals because a hex escape takes
    // every hex digit after it: written together, the F of Foo would become part of the escape.
    const Case cases[] = {
        {"  Foo/1.0  ", "Foo/1.0"},
        {"\tFoo/1.0\t", "Foo/1.0"},
        {std::string(1024, 'a'), std::string(1024, 'a')},
        {std::string(1025, 'a'), std::nullopt},
        {"caf\xC3\xA9", std::nullopt},           // an accented letter
        {"Foo \xF0\x9F\x98\x80", std::nullopt},  // an emoji
        {"Foo\n1.0", std::nullopt},              // a line break
        {"Foo\tbar", std::nullopt},              // a tab between words
        {"Foo/1.0\n", std::nullopt},             // line breaks are not trimmed
        {"\xC2\xA0"
         "Foo/1.0\xE3\x80\x80",
         "Foo/1.0"},  // no-break and ideographic spaces are
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userAgent(UserAgentMode::custom, builtInBaseUserAgent, c.value), c.agent)
            << c.value.value_or("none");
        // The validity check must agree with the choice above for every input, so a text reported
        // as valid is one that yields an agent.
        EXPECT_EQ(isValidCustomUserAgent(c.value), c.agent.has_value()) << c.value.value_or("none");
    }
}

TEST(UserAgents, OnlyAnEngineShapedAgentIsTakenFromAPage) {
    // The shape is enough: the base agent passes although it names no Safari. The refused texts
    // with a line break, an accented letter or 1059 characters all start with an acceptable agent,
    // so it is the added part that decides. Free text and the empty string fail for lacking the
    // shape.
    const std::pair<std::string, bool> cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 "
         "Safari/605.1.15",
         true},
        {builtInBaseUserAgent, true},
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5\r\nX-Evil: 1",
         false},
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) caf\xC3\xA9", false},
        {"anything a page likes", false},
        {"Mozilla/5.0 (X11) AppleWebKit/605.1.15 (KHTML, like Gecko) " + std::string(1000, 'a'), false},
        {"", false},
    };
    for (const auto& [agent, plausible] : cases)
        EXPECT_EQ(isPlausibleEngineUserAgent(agent), plausible) << agent;
}
