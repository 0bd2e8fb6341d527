/*
 * Checks that tabs opened together let the shown one go first, and that the held ones then load
 * one after another. The fixture builds real tabs on a fake host, fake pages, a manual clock and a
 * manual queue, so each turn of the main queue is run by hand. A test loads the shown tab, has the
 * others hold their addresses, passes both to the function under test and then ends the wait. The
 * addresses recorded by the fake pages tell what was loaded and when.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tabs/BrowserTab.h"
#include "core/tabs/ShownTabFirst.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

// Keeps the tabs in the order they were made, so that in a group the shown tab has index 0 and the
// held tab n has index n and address n.
class ShownTabFirstTest : public ::testing::Test {
protected:
    // The profile must be registered before a tab is made, since each tab is created with its id.
    ShownTabFirstTest() : queue(clock), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
    }

    std::shared_ptr<BrowserTab> makeTab() {
        auto tab = BrowserTab::make({}, profileID, host, clock, queue);
        // The host gets a plain pointer, so the vector below is what keeps the tab alive while the
        // host lists it.
        host.members.insert(tab.get());
        tabs.push_back(tab);
        return tab;
    }
    static Url address(int n) { return *Url::parse("https://" + std::to_string(n) + ".example/"); }
    // The shown tab loading its address, and `count` tabs holding theirs beside it.
    std::vector<HeldTabLoad> openTogether(BrowserTab& shown, int count) {
        // The shown tab starts loading here, before the held tabs exist. Numbering starts at 1 for
        // the others because 0 is its address.
        shown.load(address(0));
        std::vector<HeldTabLoad> held;
        for (int n = 1; n <= count; ++n) {
            auto tab = makeTab();
            tab->holdAddress(address(n));
            held.push_back({tab, address(n)});
        }
        return held;
    }
    // The tab must already have a page; a held tab has none until it loads.
    test::FakeWebPage& pageOf(BrowserTab& tab) { return static_cast<test::FakeWebPage&>(*tab.existingWebView()); }
    // The addresses that went to the engine, tab by tab, in the order the tabs were made.
    std::vector<std::string> loads() {
        std::vector<std::string> out;
        for (const auto& tab : tabs)
            if (tab->existingWebView())
                for (const auto& load : pageOf(*tab).loads) out.push_back(load);
        return out;
    }

    // Members are built in this order and destroyed in reverse. The queue needs the clock, the
    // host needs the factory, the stores and the clock, and the tabs come last so that they go
    // before the host and the queue they use.
    test::ManualClock clock;
    test::ManualMainQueue queue;
    test::FakePageFactory factory;
    test::FakeWebsiteDataStores stores;
    test::FakeTabHost host;
    Uuid profileID;
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    std::vector<std::shared_ptr<BrowserTab>> kept;
};

}  // namespace

TEST_F(ShownTabFirstTest, TheOthersLoadOneATurnOnceTheShownPageIsDoneWaiting) {
    struct Case {
        const char* name;
        // Ends the shown tab's wait in one particular way; everything before and after it is the
        // same for each row.
        std::function<void(BrowserTab& shown, test::FakeWebPage& page, test::ManualMainQueue& queue)> end;
    };
    const Case cases[] = {
        {"its navigation commits",
         [](BrowserTab& shown, test::FakeWebPage& page, auto&) { page.emitCommitted(shown.currentNavigation.handle); }},
        {"its navigation fails",
         [](BrowserTab& shown, test::FakeWebPage& page, auto&) {
             page.emitFailed(shown.currentNavigation.handle, {NavigationError::Kind::other, "refused"});
         }},
        {"its web process ends", [](BrowserTab&, test::FakeWebPage& page, auto&) { page.terminateWebProcess(); }},
        {"it never answers",
         [this](BrowserTab&, test::FakeWebPage&, test::ManualMainQueue& queue) {
             // Together with the 1900 ms that passed before, this makes 2000 ms, when the patience
             // runs out. Tasks are run singly and the loop stops at the first held load, so that
             // the turns after it can still be counted.
             clock.advance(100ms);
             while (queue.runOne()) {
                 if (loads().size() > 1) break;
             }
         }},
    };
    for (const auto& c : cases) {
        // The tabs of the case before stay until the end, as their host still lists them.
        kept.insert(kept.end(), tabs.begin(), tabs.end());
        tabs.clear();
        auto shown = makeTab();
        loadShownTabFirst(*shown, openTogether(*shown, 3));
        queue.runUntilIdle();
        // Just short of the patience, so the shown page is still being waited for and only its
        // address may have been loaded.
        queue.advance(1900ms);
        EXPECT_EQ(loads(), std::vector<std::string>{"https://0.example/"}) << c.name;
        for (std::size_t i = 1; i < tabs.size(); ++i) {
            // Holding an address must not cost a page: the tab shows where it will go but has no
            // web view yet.
            EXPECT_FALSE(tabs[i]->existingWebView()) << c.name << ": a held tab made no page";
            EXPECT_EQ(tabs[i]->url.get(), address(static_cast<int>(i))) << c.name << ": it shows its address";
        }

        c.end(*shown, pageOf(*shown), queue);
        // Each held load takes a turn of its own, so that frames and input come between them.
        std::size_t before = loads().size();
        // The end of the wait may itself bring on one held load, but not more: the shown address
        // plus one makes 2.
        EXPECT_LE(before, 2u) << c.name;
        while (queue.runOne()) {
            // Compares with the count before this turn, so two loads in one turn fail even if the
            // final list is right.
            EXPECT_LE(loads().size(), before + 1) << c.name;
            before = loads().size();
        }
        EXPECT_EQ(loads(), (std::vector<std::string>{"https://0.example/", "https://1.example/",
                                                     "https://2.example/", "https://3.example/"}))
            << c.name;
        // Nothing is left waiting: a later commit or the patience's end loads nothing more.
        pageOf(*shown).emitCommitted(shown->currentNavigation.handle);
        // Well past the patience, so a timer left over from the wait would show up as an extra
        // load or as a pending task.
        queue.advance(5s);
        EXPECT_EQ(loads().size(), 4u) << c.name;
        EXPECT_EQ(queue.pendingCount(), 0u) << c.name;
    }
}

TEST_F(ShownTabFirstTest, AHeldTabShownClosedOrNavigatedMeanwhileIsLeftAsItIs) {
    auto shown = makeTab();
    auto held = openTogether(*shown, 4);
    loadShownTabFirst(*shown, held);
    // Activating, closing and navigating all happen while the shown tab is still waiting, so the
    // list handed over above is out of date for three of its four tabs.
    tabs[1]->activate();                                       // the user shows it: it loads then
    tabs[2]->dispose();                                        // closed
    tabs[3]->load(*Url::parse("https://elsewhere.example/"));  // sent elsewhere
    pageOf(*shown).emitCommitted(shown->currentNavigation.handle);
    queue.runUntilIdle();

    // Exactly one load: the tab loaded when it was activated, and its turn in the queue must not
    // load it again.
    EXPECT_EQ(pageOf(*tabs[1]).loads, std::vector<std::string>{"https://1.example/"});
    EXPECT_FALSE(tabs[2]->existingWebView());
    // The held address must not replace the newer one, nor be loaded before or after it.
    EXPECT_EQ(pageOf(*tabs[3]).loads, std::vector<std::string>{"https://elsewhere.example/"});
    // The untouched tab shows that skipping the other three doesn't stop the rest of the list.
    EXPECT_EQ(pageOf(*tabs[4]).loads, std::vector<std::string>{"https://4.example/"});
}

TEST_F(ShownTabFirstTest, AShownTabWithoutAPageHoldsNothingBack) {
    auto shown = makeTab();
    auto other = makeTab();
    other->holdAddress(address(1));
    // The shown tab was never loaded, so there is no navigation whose end could release the
    // others. The held tab loads without any time passing on the clock.
    loadShownTabFirst(*shown, {{other, address(1)}});
    queue.runUntilIdle();
    EXPECT_EQ(pageOf(*other).loads, std::vector<std::string>{"https://1.example/"});
}
