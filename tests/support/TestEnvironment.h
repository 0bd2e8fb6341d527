#pragma once

#include "core/app/BrowserApplication.h"
#include "core/base/Desktop.h"
#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"
#include "support/FakeWebPage.h"
#include "support/FakePasswordSaving.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryLoginKeyring.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"

namespace mirl::test {

// Every platform service of the model as a fake, with a temporary folder standing in for the
// user's data, caches and settings folders.
struct TestEnvironment {
    TempDir home;
    ManualClock clock;
    ManualMainQueue mainQueue{clock};
    ManualBackgroundQueue background;
    MemoryKeychain keychain;
    MemoryLoginKeyring logins;
    // Answered by the test.
    HeldOwnerCheck owner;
    MemoryUserDefaults defaults;
    FakeWebsiteDataStores dataStores;
    FakePageFactory pages;
    Desktop desktop;
    // The built-in list; downloads of a newer one are recorded, never made.
    std::vector<std::string> topLevelDomainRequests;
    TopLevelDomains topLevelDomains{[this](const Url& url, AssetTransfer::Completion) {
        topLevelDomainRequests.push_back(url.absoluteString());
    }};

    BrowserEnvironment environment() {
        return BrowserEnvironment{mainQueue,  clock,           background, keychain,
                                  logins,     owner,           defaults,   dataStores,
                                  pages,      topLevelDomains, desktop,    AppPaths(home / "data", home / "cache", home / "config")};
    }
    std::filesystem::path dataDirectory() const { return home / "data" / "mirl"; }

    // Runs the main queue and the background jobs until neither has work left (timers that
    // are not due yet stay waiting).
    void settle() {
        do mainQueue.runUntilIdle();
        while (background.runAll() > 0);
    }
};

}  // namespace mirl::test
