#include <gtest/gtest.h>

#include "core/search/ExternalAppLinkSettings.h"

using namespace mirl;

TEST(ExternalAppLinkSettings, ApplicationsAreListedByNameWithNumbersInOrderThenByKey) {
    ExternalAppLinkPreferences preferences;
    const std::pair<const char*, const char*> apps[] = {
        {"path:/b", "zoom 10"}, {"bundle:z", "Zoom 9"}, {"bundle:a", "mail"},
        {"bundle:m", "Mail"},   {"path:/a", "Ärger"},   {"bundle:c", "calendar"},
    };
    for (const auto& [key, name] : apps) preferences[key] = {name, "/apps/x.desktop", ExternalAppLinkPolicy::inherit};
    // Letter case is no difference: equal names go by key.
    const std::vector<std::string> expected = {"path:/a", "bundle:c", "bundle:a", "bundle:m", "bundle:z", "path:/b"};
    EXPECT_EQ(orderedExternalAppLinkKeys(preferences), expected);
    EXPECT_TRUE(orderedExternalAppLinkKeys({}).empty());
}

TEST(ExternalAppLinkSettings, TheSamePolicyReadsDifferentlyForAnAppAndForASite) {
    struct Case {
        ExternalAppLinkPolicy policy;
        const char* row;
    };
    const Case rows[] = {
        {ExternalAppLinkPolicy::inherit, "follow website setting"},
        {ExternalAppLinkPolicy::ask, "ask every time"},
        {ExternalAppLinkPolicy::allow, "always open"},
        {ExternalAppLinkPolicy::block, "never open"},
    };
    for (const auto& c : rows) EXPECT_STREQ(externalAppLinkRowLabel(c.policy), c.row) << toString(c.policy);

    // A site is never offered inherit; none follows the applications.
    const auto& site = externalAppLinkSiteChoices();
    ASSERT_EQ(site.size(), 4u);
    const std::optional<ExternalAppLinkPolicy> values[] = {std::nullopt, ExternalAppLinkPolicy::allow,
                                                           ExternalAppLinkPolicy::ask, ExternalAppLinkPolicy::block};
    const char* labels[] = {"follow app settings", "automatically", "ask every time", "never"};
    for (std::size_t i = 0; i < site.size(); ++i) {
        EXPECT_EQ(site[i].value, values[i]) << i;
        EXPECT_STREQ(site[i].label, labels[i]) << i;
    }
}

TEST(ExternalAppLinkSettings, TextsNameTheApplicationAndTheProfilesReach) {
    EXPECT_EQ(externalAppLinkPickerLabel("Mail"), "Mail links");
    EXPECT_EQ(externalAppLinkResetLabel("Mail"), "reset Mail link preference");
    EXPECT_EQ(externalAppLinksHeader(false), "app links · all profiles");
    EXPECT_EQ(externalAppLinksHeader(true), "app links · private session");
    EXPECT_EQ(externalAppLinksCaption(true),
              "new choices last for this private session. app-wide blocks and ask settings still apply.");
    EXPECT_EQ(externalAppLinksCaption(false),
              "changing an app here applies to all profiles on this computer. website and app blocks or explicit "
              "ask settings take priority over automatic opening.");
}
