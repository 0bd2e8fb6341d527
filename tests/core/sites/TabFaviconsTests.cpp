/*
 * Drives the icon logic of a browser tab against fakes for the page, the host and the icon
 * provider. A test loads an address and finishes it, answers the script that reads the page's
 * declared icon links, then answers the lookup that follows. The tab's shown icon is compared with
 * the lookups recorded, so both the picture and the amount of asking are checked. Stored icons and
 * other posted work arrive only when the manual queue runs, which the helpers do before they
 * return.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/base/SiteOriginKey.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;

namespace {

// The result is dereferenced unchecked, so the tab must already carry its TabFavicons.
TabFavicons& iconsOf(BrowserTab& tab) { return *TabFavicons::of(tab); }

// Four bytes a pixel, all 255: a side of 16 gives 1024 bytes. The tests compare icons by pointer,
// so two icons of the same size still count as different.
IconImageRef makeIcon(int side) {
    return std::make_shared<const IconImage>(
        IconImage{side, side, std::vector<std::uint8_t>(side * side * 4, 255)});
}

// Icons by site key; stored icons arrive on the main queue, lookups when the test answers them.
class FakeIcons final : public FaviconProvider {
public:
    explicit FakeIcons(MainQueue& queue) : queue_(queue) {}

    // One recorded request. It is shared between the lookups list and the handle returned to the
    // asker, so cancelling still works after a test has cleared the list.
    struct Lookup {
        std::string page;
        std::optional<Uuid> profile;
        IconLookup options;
        IconCallback done;
        bool cancelled = false;
    };

    IconImageRef cachedIcon(const Url& page, const std::optional<Uuid>&) const override {
        auto it = memory.find(siteOriginKey(page).value_or(""));
        return it == memory.end() ? nullptr : it->second;
    }
    IconRequest storedIcon(const Url& page, const std::optional<Uuid>& profile, IconCallback done) override {
        // A request that names a profile gets null even if the site has an icon here. Otherwise
        // memory is tried before disk.
        IconImageRef image = profile ? nullptr : cachedIcon(page, profile);
        if (!image) {
            auto it = disk.find(siteOriginKey(page).value_or(""));
            if (it != disk.end() && !profile) image = it->second;
        }
        auto cancelled = std::make_shared<bool>(false);
        // The picture is chosen now but handed over when the queue runs. The flag is shared with
        // the returned request, so cancelling before then keeps done from being called. With
        // nothing stored, done still runs, with null.
        queue_.post([cancelled, done, image] {
            if (!*cancelled) done(image);
        });
        return IconRequest([cancelled] { *cancelled = true; });
    }
    IconRequest icon(const Url& page, const std::optional<Uuid>& profile, const IconLookup& options,
                     IconCallback done) override {
        auto lookup =
            std::make_shared<Lookup>(Lookup{page.absoluteString(), profile, options, std::move(done)});
        lookups.push_back(lookup);
        return IconRequest([lookup] { lookup->cancelled = true; });
    }
    // Answers the newest lookup, unless its asker cancelled it.
    void answer(IconImageRef image) {
        // There must be at least one lookup, since back() on an empty vector is undefined; tests
        // assert that first where it is in doubt.
        auto lookup = lookups.back();
        if (!lookup->cancelled) lookup->done(image);
    }

    std::map<std::string, IconImageRef> memory;
    std::map<std::string, IconImageRef> disk;
    std::vector<std::shared_ptr<Lookup>> lookups;

private:
    MainQueue& queue_;
};

class TabFaviconsTest : public ::testing::Test {
protected:
    // The queue takes the clock, and the host takes the factory, the stores and the clock, so
    // those members are declared before their users. The host gets a plain pointer to icons, which
    // makes every tab of the test ask this fake.
    TabFaviconsTest() : queue(clock), host(factory, stores, clock), icons(queue) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
        host.iconProvider = &icons;
    }

    std::shared_ptr<BrowserTab> makeTab(SavedTab saved = {}) {
        auto tab = BrowserTab::make(saved, profileID, host, clock, queue);
        // The tab joins the host's members before the queue runs, so jobs posted while it was made
        // find it there.
        host.members.insert(tab.get());
        queue.runUntilIdle();
        return tab;
    }
    test::FakeWebPage& pageOf(BrowserTab& tab) {
        // The cast is unchecked and the view is dereferenced as it is, so the tab must have a view
        // from the fake factory, which the tests get by loading an address first.
        return static_cast<test::FakeWebPage&>(*tab.existingWebView());
    }
    void loadAndFinish(BrowserTab& tab, const std::string& address) {
        tab.load(*Url::parse(address));
        // The finish has to carry the handle of the navigation just begun, so that the tab takes
        // it as the end of that load.
        pageOf(tab).finishLoad(tab.currentNavigation.handle, address, "page");
        queue.runUntilIdle();
    }
    // Leaves the navigation unfinished, which lets a test see what the tab shows while a page is
    // still loading.
    void load(BrowserTab& tab, const std::string& address) {
        tab.load(*Url::parse(address));
        queue.runUntilIdle();
    }
    // The page's answer to the query for its declared icons.
    void declare(BrowserTab& tab, JsonValue links) {
        auto& scripts = pageOf(tab).scripts;
        ASSERT_FALSE(scripts.empty());
        // The newest script is taken to be the icon query, so call this right after a load has
        // finished. A failed ASSERT above returns from this helper only, not from the test.
        scripts.back().done({std::move(links), {}});
        queue.runUntilIdle();
    }

    test::ManualClock clock;
    test::ManualMainQueue queue;
    test::FakePageFactory factory;
    test::FakeWebsiteDataStores stores;
    test::FakeTabHost host;
    FakeIcons icons;
    Uuid profileID;
};

TEST_F(TabFaviconsTest, ARestoredTabShowsStoredIconsAndFetchesNothing) {
    // Icons are stored under the site's origin, so this one serves the page "/page" as well as any
    // other page of the site.
    icons.disk["https://a.test"] = makeIcon(16);
    SavedTab saved;
    saved.address = "https://a.test/page";
    auto tab = makeTab(saved);
    EXPECT_EQ(iconsOf(*tab).icon.get(), icons.disk["https://a.test"]);
    EXPECT_EQ(iconsOf(*tab).origin, "https://a.test");
    SavedTab other;
    other.address = "https://b.test/page";
    auto empty = makeTab(other);
    EXPECT_FALSE(iconsOf(*empty).icon.get());
    EXPECT_TRUE(icons.lookups.empty());
}

// A pinned tile shows its site's icon before the tab navigates: a restored pinned tab with none
// stored asks for the root icon, without reading the page.
TEST_F(TabFaviconsTest, ARestoredPinnedTabLooksUpItsSitesIconWhenNoneIsStored) {
    struct Case {
        const char* name;
        std::optional<std::string> address;
        std::optional<std::string> pinnedAddress;
        bool stored;
        std::optional<std::string> lookedUp;
    };
    // The current address decides where there is one; the pinned address serves a tab that has
    // none. A stored icon in either case makes the lookup needless.
    for (const Case& test : {
             Case{"nothing stored", "https://a.test/page", std::nullopt, false, "https://a.test/page"},
             Case{"stored on disk", "https://a.test/page", std::nullopt, true, std::nullopt},
             Case{"only its pinned address", std::nullopt, "https://a.test/home", false, "https://a.test/home"},
             Case{"only its pinned address, stored", std::nullopt, "https://a.test/home", true, std::nullopt},
         }) {
        SCOPED_TRACE(test.name);
        icons.disk.clear();
        icons.lookups.clear();
        if (test.stored) icons.disk["https://a.test"] = makeIcon(16);
        SavedTab saved;
        saved.address = test.address;
        saved.pinnedAddress = test.pinnedAddress;
        saved.pinned = true;
        auto tab = makeTab(saved);
        if (!test.lookedUp) {
            EXPECT_TRUE(icons.lookups.empty());
            EXPECT_EQ(iconsOf(*tab).icon.get(), icons.disk["https://a.test"]);
            continue;
        }
        ASSERT_EQ(icons.lookups.size(), 1u);
        EXPECT_EQ(icons.lookups[0]->page, *test.lookedUp);
        // These options ask for the site's root icon without reading the page or renewing
        // anything. No profile is named because the fixture's profile is not private.
        EXPECT_TRUE(icons.lookups[0]->options.preferRoot);
        EXPECT_FALSE(icons.lookups[0]->options.discoverPage);
        EXPECT_FALSE(icons.lookups[0]->options.refresh);
        EXPECT_FALSE(icons.lookups[0]->profile);
        auto found = makeIcon(32);
        icons.answer(found);
        EXPECT_EQ(iconsOf(*tab).icon.get(), found);
    }
    // An unpinned tab restored beside them still looks nothing up.
    icons.lookups.clear();
    SavedTab plain;
    plain.address = "https://b.test/";
    auto tab = makeTab(plain);
    EXPECT_TRUE(icons.lookups.empty());
}

TEST_F(TabFaviconsTest, ANewSiteShowsItsCachedIconOrNoneAndTheSameSiteKeepsItsIcon) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/one");
    ASSERT_FALSE(icons.lookups.empty());
    EXPECT_TRUE(icons.lookups[0]->options.preferRoot);  // nothing stored: the root icon first
    auto aIcon = makeIcon(32);
    icons.answer(aIcon);
    EXPECT_EQ(iconsOf(*tab).icon.get(), aIcon);

    // Within the site the icon stays while the next one is looked for.
    load(*tab, "https://a.test/two");
    EXPECT_EQ(iconsOf(*tab).icon.get(), aIcon);
    // Another site shows its cached icon at once, or none.
    icons.memory["https://b.test"] = makeIcon(16);
    // Calls the tab directly instead of the load helper, so the queue has not run when the icon is
    // checked: a cached icon must appear within the call itself.
    tab->load(*Url::parse("https://b.test/"));
    EXPECT_EQ(iconsOf(*tab).icon.get(), icons.memory["https://b.test"]);
    // Nothing is held for this site in memory or on disk, so the previous site's icon has to go
    // rather than stay beside a new address.
    load(*tab, "https://c.test/");
    EXPECT_FALSE(iconsOf(*tab).icon.get());
}

TEST_F(TabFaviconsTest, DeclaredLinksAreAskedForOnceAndLateAnswersAreDropped) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/");
    declare(*tab, JsonValue::array({"https://a.test/i.png", "http://a.test/plain.png", "not a url"}));
    // This refers to the lookup itself, not to its slot in the vector, so it stays valid when more
    // lookups are added.
    auto& lookup = *icons.lookups.back();
    ASSERT_EQ(lookup.options.declared.size(), 1u);  // plain http to a public host is dropped
    EXPECT_TRUE(lookup.options.refresh);
    EXPECT_FALSE(lookup.options.force);

    // The same links again: nothing new is asked.
    std::size_t asked = icons.lookups.size();
    iconsOf(*tab).applyLinks(*Url::parse("https://a.test/"), lookup.options.declared, false);
    EXPECT_EQ(icons.lookups.size(), asked);

    // The user navigated meanwhile: the answer is dropped.
    auto& page = pageOf(*tab);
    // A finish under a handle beyond the last one stands for a navigation that did not start with
    // a call to the tab's load.
    page.finishLoad(page.lastHandle + 1, "https://a.test/next", "next");
    queue.runUntilIdle();
    auto shown = iconsOf(*tab).icon.get();
    // Calling done directly goes round the cancelled flag that answer() respects, so the tab
    // itself must refuse the late icon.
    icons.lookups[asked - 1]->done(makeIcon(64));
    EXPECT_EQ(iconsOf(*tab).icon.get(), shown);
}

// The query runs beside the page's own scripts, which can answer it with any list: only its
// first 16 links are read, as many as the query itself gives.
TEST_F(TabFaviconsTest, AQueryAnswerOfManyLinksIsReadOnlyToItsFirstSixteen) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/");
    JsonValue links = JsonValue::array();
    for (int i = 0; i < 100'000; ++i) links.push_back("https://a.test/" + std::to_string(i) + ".png");
    // A number among the links makes a page report invalid as a whole, as a later test shows; here
    // it would show up if the reading went past the sixteenth link.
    links.push_back(1);  // past the first 16, so never looked at
    declare(*tab, std::move(links));
    ASSERT_FALSE(icons.lookups.empty());
    const auto& declared = icons.lookups.back()->options.declared;
    ASSERT_EQ(declared.size(), 16u);
    EXPECT_EQ(declared.front().absoluteString(), "https://a.test/0.png");
    EXPECT_EQ(declared.back().absoluteString(), "https://a.test/15.png");
    EXPECT_EQ(iconsOf(*tab).links.size(), 16u);
}

TEST_F(TabFaviconsTest, AReloadFromOriginFetchesTheDeclaredIconsAgain) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/");
    declare(*tab, JsonValue::array({"https://a.test/i.png"}));
    std::size_t asked = icons.lookups.size();
    // The same link was already asked for, and repeating it would normally ask nothing. The reload
    // sets force, which brings a second lookup for it.
    tab->reloadFromOrigin();
    auto& page = pageOf(*tab);
    page.finishLoad(tab->currentNavigation.handle, "https://a.test/", "page");
    queue.runUntilIdle();
    declare(*tab, JsonValue::array({"https://a.test/i.png"}));
    ASSERT_GT(icons.lookups.size(), asked);
    EXPECT_TRUE(icons.lookups.back()->options.force);
}

TEST_F(TabFaviconsTest, PageReportsAreCheckedBeforeTheyAreUsed) {
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/");
    // The prefix adds 22 characters, so the two links are 60'022 and 70'022 long, on either side
    // of the length limit.
    std::string data60k = "data:image/png;base64," + std::string(60'000, 'A');
    std::string data70k = "data:image/png;base64," + std::string(70'000, 'A');
    JsonValue manyLinks = JsonValue::array();
    // One more than the 16 allowed. A report with too many links is refused whole, unlike the
    // answer to the tab's own query, which is cut to its first 16.
    for (int i = 0; i < 17; ++i) manyLinks.push_back("https://a.test/" + std::to_string(i) + ".png");
    struct Case {
        const char* name;
        JsonValue body;
        bool mainFrame;
        std::size_t links;  // 0: nothing asked
    };
    const Case cases[] = {
        {"a sub-frame", JsonValue::object({{"url", "https://a.test/"}, {"links", JsonValue::array({"https://a.test/1.png"})}}), false, 0},
        {"another page", JsonValue::object({{"url", "https://b.test/"}, {"links", JsonValue::array({"https://a.test/1.png"})}}), true, 0},
        {"links not texts", JsonValue::object({{"url", "https://a.test/"}, {"links", JsonValue::array({1, 2})}}), true, 0},
        {"17 links", JsonValue::object({{"url", "https://a.test/"}, {"links", manyLinks}}), true, 0},
        {"a long data link is dropped, a shorter one kept",
         JsonValue::object({{"url", "https://a.test/"}, {"links", JsonValue::array({data70k, data60k})}}), true, 1},
        {"a valid report",
         JsonValue::object({{"url", "https://a.test/"}, {"links", JsonValue::array({"https://a.test/1.png", "https://a.test/2.png"})}}), true,
         2},
    };
    for (const auto& c : cases) {
        // Forgets the links taken by the previous case; otherwise a repeated list could go unasked
        // for that reason and hide what the check of the report did.
        iconsOf(*tab).links.clear();
        std::size_t asked = icons.lookups.size();
        iconsOf(*tab).handleReport(c.body, c.mainFrame);
        if (c.links == 0) {
            EXPECT_EQ(icons.lookups.size(), asked) << c.name;
        } else {
            // An accepted report makes one lookup, however many links it carries.
            ASSERT_EQ(icons.lookups.size(), asked + 1) << c.name;
            EXPECT_EQ(icons.lookups.back()->options.declared.size(), c.links) << c.name;
        }
    }
}

TEST_F(TabFaviconsTest, APrivateProfileAsksUnderItsOwnId) {
    // Set before the tab is made, so it is private from its first lookup on. An ordinary profile
    // leaves the lookup's profile empty.
    host.profiles[profileID].privateMode = true;
    auto tab = makeTab();
    loadAndFinish(*tab, "https://a.test/");
    ASSERT_FALSE(icons.lookups.empty());
    EXPECT_EQ(icons.lookups[0]->profile, profileID);
}

TEST_F(TabFaviconsTest, APageWhoseAddressTheEngineKeepsAsWrittenGetsItsIcons) {
    // The engine reports "|" and "[]" as the page wrote them; the tab holds them encoded.
    const std::string written = "https://a.test/wiki/A|B?a[]=1";
    auto tab = makeTab();
    tab->load(*Url::parse(written));
    pageOf(*tab).finishLoad(tab->currentNavigation.handle, written, "page");
    queue.runUntilIdle();
    ASSERT_EQ(tab->url.get()->absoluteString(), "https://a.test/wiki/A%7CB?a%5B%5D=1");

    ASSERT_FALSE(icons.lookups.empty());
    auto icon = makeIcon(32);
    // The icon is shown only if the finished address, written one way, is taken as the tab's
    // address, written the other.
    icons.answer(icon);
    EXPECT_EQ(iconsOf(*tab).icon.get(), icon);

    std::size_t asked = icons.lookups.size();
    // The report names the page in its raw form. Compared as plain text with the tab's encoded
    // address it would look like another page and be refused.
    iconsOf(*tab).handleReport(
        JsonValue::object({{"url", written}, {"links", JsonValue::array({"https://a.test/1.png"})}}), true);
    ASSERT_EQ(icons.lookups.size(), asked + 1);
    EXPECT_EQ(icons.lookups.back()->options.declared.size(), 1u);
}

}  // namespace
