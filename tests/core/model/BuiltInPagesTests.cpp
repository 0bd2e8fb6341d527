#include <gtest/gtest.h>

#include "core/base/UrlValue.h"
#include "core/ui/AboutLinks.h"
#include "core/model/BrowserPage.h"

using namespace mirl;

TEST(BrowserPage, EachPageHasItsTitleAddressAndRawValue) {
    struct Case {
        BrowserPage page;
        const char* raw;
        const char* title;
        const char* address;
    };
    const Case cases[] = {
        {BrowserPage::web, "web", "start page", "mirl://new-tab"},
        {BrowserPage::ask, "ask", "ask mirl", "mirl://ask"},
        {BrowserPage::history, "history", "history", "mirl://history"},
        {BrowserPage::downloads, "downloads", "downloads", "mirl://downloads"},
        {BrowserPage::favorites, "favorites", "bookmarks", "mirl://bookmarks"},
        {BrowserPage::cookies, "cookies", "cookies", "mirl://cookies"},
        {BrowserPage::settings, "settings", "settings", "mirl://settings"},
        {BrowserPage::extensions, "extensions", "extensions", "mirl://extensions"},
        {BrowserPage::profiles, "profiles", "profiles", "mirl://profiles"},
        {BrowserPage::about, "about", "about", "mirl://about"},
    };
    ASSERT_EQ(allBrowserPages().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allBrowserPages()[i], c.page);
        EXPECT_STREQ(toString(c.page), c.raw);
        EXPECT_STREQ(title(c.page), c.title);
        EXPECT_EQ(address(c.page), c.address);
        EXPECT_EQ(browserPageFromString(c.raw), c.page);
        EXPECT_EQ(browserPageFromInternalURL(address(c.page)), c.page) << c.address;
    }
    EXPECT_STREQ(summary(BrowserPage::profiles), "names, icons and workspaces");
    EXPECT_FALSE(browserPageFromString("History"));
    EXPECT_FALSE(browserPageFromString("reader"));
}

TEST(BrowserPage, RecognisesOnlyPlainInternalAddresses) {
    struct Case {
        const char* address;
        std::optional<BrowserPage> page;
    };
    const Case cases[] = {
        {"mirl://new-tab", BrowserPage::web},
        {"mirl://web", std::nullopt},
        {"mirl://bookmarks", BrowserPage::favorites},
        {"mirl://favorites", BrowserPage::favorites},
        {"MIRL://Settings/", BrowserPage::settings},
        {"mirl://history/", BrowserPage::history},
        {"mirl://HISTORY", BrowserPage::history},
        {"mirl://user@history", std::nullopt},
        {"mirl://user:pw@history", std::nullopt},
        {"mirl://history:80", std::nullopt},
        {"mirl://history/today", std::nullopt},
        {"mirl://history//", std::nullopt},
        {"mirl://history?q=1", std::nullopt},
        {"mirl://history?", std::nullopt},
        {"mirl://history#top", std::nullopt},
        {"mirl://", std::nullopt},
        {"mirl:history", std::nullopt},
        {"mirl://reader", std::nullopt},
        {"https://history", std::nullopt},
        {"history", std::nullopt},
        {"mirl://hist ory", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(browserPageFromInternalURL(c.address), c.page) << c.address;
}

TEST(AboutLinks, ReleaseCodenameFollowsTheFirstVersionPiece) {
    struct Case {
        const char* version;
        std::optional<std::string> codename;
    };
    const Case cases[] = {
        {"1.4.2", "morvane"}, {"1", "morvane"},       {".1", "morvane"},
        {"1.0", "morvane"},   {"2.0", std::nullopt},  {"10.1", std::nullopt},
        {"", std::nullopt},   {"1a.0", std::nullopt}, {"..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(releaseCodename(c.version), c.codename) << c.version;
}

TEST(AboutLinks, FixedLinksAreHttpsAndKeepTheirPaths) {
    for (const Url* url : {&aboutSiteURL(), &reportProblemURL(), &developerSiteURL(), &sourceRepositoryURL()})
        EXPECT_EQ(url->scheme(), "https") << url->absoluteString();
    EXPECT_EQ(reportProblemURL().path(), "/report");
    EXPECT_EQ(privacyPolicyURL().absoluteString(), aboutSiteURL().absoluteString() + "privacy");
    EXPECT_EQ(&aboutSiteURL(), &aboutSiteURL());
}
