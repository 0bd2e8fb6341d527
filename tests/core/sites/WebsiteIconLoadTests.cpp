/*
 * Checks how an address, a profile and a place become an icon load, and how a size becomes a
 * corner radius. Nothing is fetched: the tests only read the returned values, where a load without
 * a page means that nothing is to be asked.
 */
#include <gtest/gtest.h>

#include "core/sites/WebsiteIconLoad.h"

using namespace mirl;

TEST(WebsiteIconLoad, OnlyWebAddressesAreAskedForAndAPrivateProfileAsksWithItsId) {
    const Uuid profile = Uuid::make();
    struct Case {
        const char* address;  // null: none
        bool privateProfile;
        bool asks;
    };
    const Case cases[] = {
        {"https://example.com/page", false, true},
        {"http://example.com/", true, true},
        {"file:///tmp/a.html", false, false},
        {"data:text/plain,hello", false, false},
        {"about:blank", false, false},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        auto url = c.address ? Url::parse(c.address) : std::nullopt;
        auto load = websiteIconLoad(url, profile, c.privateProfile);
        const std::string name = c.address ? c.address : "(none)";
        // The key is made even where nothing is asked, as the profile's id, a colon and the
        // address; without an address it ends at the colon.
        EXPECT_EQ(load.key, profile.toString() + ":" + (url ? url->absoluteString() : "")) << name;
        EXPECT_EQ(load.page.has_value(), c.asks) << name;
        if (!c.asks) continue;
        // Only a private profile is named in the load; an ordinary one leaves the field empty,
        // though its id is still part of the key.
        EXPECT_EQ(load.profileID, c.privateProfile ? std::optional<Uuid>(profile) : std::nullopt) << name;
        EXPECT_TRUE(load.lookup.discoverPage) << name;
        EXPECT_FALSE(load.lookup.refresh || load.lookup.force || load.lookup.preferRoot) << name;
        EXPECT_TRUE(load.lookup.declared.empty()) << name;
    }
    // A list row asks for what is stored and the site's root icon, nothing else.
    auto row =
        websiteIconLoad(Url::parse("https://example.com/a"), profile, false, WebsiteIconPlace::listRow);
    EXPECT_TRUE(row.page);
    EXPECT_TRUE(row.lookup.listRow);
    EXPECT_FALSE(row.lookup.discoverPage || row.lookup.refresh || row.lookup.force);
    EXPECT_FALSE(
        websiteIconLoad(Url::parse("file:///tmp/a.html"), profile, false, WebsiteIconPlace::listRow).page);
    // Another profile is another load of the same address.
    auto url = Url::parse("https://example.com/");
    EXPECT_NE(websiteIconLoad(url, profile, false).key, websiteIconLoad(url, Uuid::make(), false).key);
}

TEST(WebsiteIconLoad, CornersAreAFifthOfTheSizeAndAtLeastTwoPoints) {
    struct Case {
        double size, radius;
    };
    // A fifth of 4 is 0.8, which is raised to 2, while 16 gives 3.2 and is not rounded.
    for (auto c : {Case{10, 2}, Case{40, 8}, Case{4, 2}, Case{16, 3.2}})
        EXPECT_DOUBLE_EQ(websiteIconCornerRadius(c.size), c.radius) << c.size;
}
