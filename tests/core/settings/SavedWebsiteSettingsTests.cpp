/*
 * Exercises reading, writing, resetting and clearing one website's saved settings in a window with
 * three loaded pages. The fixture stores two records in the first profile before it opens the
 * tabs; the tests then act through a SavedWebsiteSettings and compare the profile, the fake pages
 * and the fake data store. Records belong to a whole origin while blocker exceptions belong to a
 * host, so the page on port 8443 follows the second but not the first.
 */
#include <gtest/gtest.h>

#include "core/settings/SavedWebsiteSettings.h"
#include "support/WindowFixture.h"

using namespace mirl;
using test::savedPage;

namespace {

class SavedWebsite : public test::WindowTest {
protected:
    SavedWebsite() {
        app.updateProfile(first, [](Profile& p) {
            p.siteSettings.emplace();
            (*p.siteSettings)["https://shop.a.test"].camera = "deny";
            (*p.siteSettings)["https://b.test"].zoom = 1.5;
        });
        // The tests go by position: 0 is the shop, 1 the same host on another port, 2 an unrelated
        // site.
        tabs = showTabs({savedPage("https://shop.a.test/one"), savedPage("https://shop.a.test:8443/"),
                         savedPage("https://b.test/")});
        for (auto& tab : tabs) {
            tab->activate();
            finishLoading(*tab);
        }
    }
    const SiteSettings* site(const std::string& key) {
        const auto& settings = app.profile(first)->siteSettings;
        // Null stands both for a profile without records and for one that lacks this key.
        if (!settings || !settings->contains(key)) return nullptr;
        return &settings->at(key);
    }
    test::FakeWebsiteDataStore& store() {
        return static_cast<test::FakeWebsiteDataStore&>(*runtime(first).dataStore());
    }
    std::vector<std::shared_ptr<BrowserTab>> tabs;
};

}  // namespace

TEST_F(SavedWebsite, AWriteChangesTheStoredRecordAndReachesOnlyThatSitesPages) {
    SavedWebsiteSettings shop(*window, "https://shop.a.test");
    shop.write([](SiteSettings& s) { s.automaticPopups = true; });
    EXPECT_EQ(site("https://shop.a.test")->automaticPopups, true);
    // The write edits the existing record, so the camera choice made by the fixture survives a
    // change to another field.
    EXPECT_EQ(site("https://shop.a.test")->camera, "deny");
    EXPECT_TRUE(pageOf(*tabs[0]).popups);
    EXPECT_FALSE(pageOf(*tabs[1]).popups);  // another port is another site
    EXPECT_FALSE(pageOf(*tabs[2]).popups);

    // A site without a record gets none from a write.
    SavedWebsiteSettings gone(*window, "https://gone.test");
    gone.write([](SiteSettings& s) { s.camera = "allow"; });
    EXPECT_FALSE(site("https://gone.test"));
}

TEST_F(SavedWebsite, TheBlockerSwitchKeepsOneExceptionAndReloadsTheHostsPages) {
    SavedWebsiteSettings shop(*window, "https://shop.a.test");
    EXPECT_TRUE(shop.blocksContent());
    const auto reloads = pageOf(*tabs[0]).reloads, port = pageOf(*tabs[1]).reloads,
               other = pageOf(*tabs[2]).reloads;
    shop.setBlocksContent(false);
    // The exception is already there, so the list must not grow, yet the pages reload again: hence
    // the + 2 below.
    shop.setBlocksContent(false);
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{"shop.a.test"});
    EXPECT_FALSE(shop.blocksContent());
    EXPECT_EQ(pageOf(*tabs[0]).reloads, reloads + 2);
    EXPECT_EQ(pageOf(*tabs[1]).reloads, port + 2);  // the same host on another port
    EXPECT_EQ(pageOf(*tabs[2]).reloads, other);
    shop.setBlocksContent(true);
    EXPECT_TRUE(app.profile(first)->allowedSites.empty());
    // The exception is gone by now, so the profile-wide switch alone makes blocksContent() false.
    app.updateProfile(first, [](Profile& p) { p.blockerEnabled = false; });
    EXPECT_FALSE(shop.blocksContent());
    EXPECT_FALSE(shop.blockerEnabled());
}

TEST_F(SavedWebsite, ResetRemovesTheRecordAndTheException) {
    app.updateProfile(first, [](Profile& p) { p.allowedSites = {"shop.a.test", "b.test"}; });
    SavedWebsiteSettings shop(*window, "https://shop.a.test");
    const auto reloads = pageOf(*tabs[0]).reloads;
    shop.resetOverrides();
    EXPECT_FALSE(site("https://shop.a.test"));
    EXPECT_TRUE(site("https://b.test"));
    EXPECT_EQ(app.profile(first)->allowedSites, std::vector<std::string>{"b.test"});
    EXPECT_EQ(pageOf(*tabs[0]).reloads, reloads + 1);
    // Without a record the settings read as the defaults.
    EXPECT_EQ(shop.siteSettings(), SiteSettings{});
}

TEST_F(SavedWebsite, ClearingWorksOnTheProfileItWasAskedForAndAlwaysEnds) {
    WebsiteCookie parent;
    parent.domain = ".a.test";
    parent.name = "parent";
    WebsiteCookie sibling = parent;
    sibling.domain = "other.a.test";
    sibling.name = "sibling";
    // Clearing shop.a.test must take the cookie of its parent domain, which applies to it too, and
    // leave the one of other.a.test.
    store().cookies = {parent, sibling};
    SavedWebsiteSettings shop(*window, "https://shop.a.test");
    // The window moves to another profile first, to show that the id passed in decides and not the
    // window's selection.
    window->selectProfile(second, false);
    bool done = false;
    shop.clearWebsiteData(first, [&] { done = true; });
    env.settle();
    EXPECT_TRUE(done);
    ASSERT_EQ(store().cookies.size(), 1u);
    EXPECT_EQ(store().cookies[0].name, "sibling");

    done = false;
    // For an unknown profile the callback runs before the call returns, so no settle() is needed
    // here.
    shop.clearWebsiteData(Uuid::make(), [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(savedWebsiteClearMessage("work"),
              "this can sign you out of this site and its subdomains in work. It cannot be undone.");
}
