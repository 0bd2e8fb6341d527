#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/tabs/BrowserTab.h"
#include "support/FakeTabHost.h"
#include "support/FakeWebPage.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

namespace mirl::test {

// Tabs of one profile in a fake window, on fake pages and a hand-driven clock.
class TabTest : public ::testing::Test {
protected:
    TabTest() : queue(clock), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
    }

    // A tab of the window that has loaded `address` to its end; the selected one unless not `select`.
    std::shared_ptr<BrowserTab> openTab(const std::string& address, bool select = true) {
        auto tab = BrowserTab::make(SavedTab{}, profileID, host, clock, queue);
        host.members.insert(tab.get());
        if (select) host.selected = tab.get();
        tab->load(*Url::parse(address));
        page(*tab).finishLoad(tab->currentNavigation.handle, address, "page");
        queue.runUntilIdle();
        return tab;
    }
    FakeWebPage& page(BrowserTab& tab) { return static_cast<FakeWebPage&>(*tab.existingWebView()); }

    ManualClock clock;
    ManualMainQueue queue;
    FakePageFactory factory;
    FakeWebsiteDataStores stores;
    FakeTabHost host;
    Uuid profileID;
};

}  // namespace mirl::test
