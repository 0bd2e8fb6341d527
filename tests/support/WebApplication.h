#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/app/BrowserApplication.h"
#include "core/base/Desktop.h"
#include "core/network/TopLevelDomains.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/NavigationFailure.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "support/MainLoop.h"
#include "support/ManualBackgroundQueue.h"
#include "support/MemoryKeychain.h"
#include "support/FakePasswordSaving.h"
#include "support/MemoryLoginKeyring.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

namespace mirl::test {

// An application on the real program's main loop, clock, WebKitGTK data stores and pages, with
// the keychain and settings in memory and a temporary folder for the user's folders; past its
// onboarding, with its first profile at hand. Background jobs run only when asked, unless the
// caller picks a queue with threads; the clock is the system's unless the caller picks another
// (a ManualClock for animations that a test steps through), and the main queue GLib's unless the
// caller picks one whose timers it drives, and the pages WebKit's own unless the caller picks a
// factory of its own.
template <class Background = ManualBackgroundQueue, class ClockType = SystemClock, class Queue = GLibMainQueue,
          class Pages = WebKitPageFactory>
struct WebApplication {
    explicit WebApplication(BrowserApplication::Options options = {})
        : app(BrowserEnvironment{queue, clock, background, keychain, logins, owner, defaults, stores, pages,
                                 domains, desktop,
                                 AppPaths(folder / "data", folder / "cache", folder / "config")},
              std::move(options)) {
        app.onboardingVisible = false;
        profileID = app.profiles.get()[0].id;
    }

    TempDir folder;
    Queue queue;
    ClockType clock;
    Background background;
    MemoryKeychain keychain;
    MemoryLoginKeyring logins;
    HeldOwnerCheck owner;
    MemoryUserDefaults defaults;
    WebKitDataStores stores{folder / "data" / "mirl", folder / "cache"};
    Pages pages;
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    Desktop desktop;
    BrowserApplication app;
    Uuid profileID;
};

// A test of such an application; the display is opened once per suite.
template <class Background = ManualBackgroundQueue, class ClockType = SystemClock, class Queue = GLibMainQueue,
          class Pages = WebKitPageFactory>
class WebApplicationTest : public ::testing::Test, protected WebApplication<Background, ClockType, Queue, Pages> {
protected:
    WebApplicationTest() = default;
    explicit WebApplicationTest(BrowserApplication::Options options)
        : WebApplication<Background, ClockType, Queue, Pages>(std::move(options)) {}
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }
};

// Runs the main loop until the tab shows the page titled so and has stopped loading. On a
// loaded machine WebKit now and then fails a load internally or loses its web process; such a
// load is tried again, as its user would reload it, before the wait gives up. A web process that
// lost its connection to the network process fails every later load too, so the retry starts
// the tab on a new web process.
// Ends the tab's web process and waits until the tab has said so; its next load starts a new one.
inline void restartWebProcess(BrowserTab& tab) {
    auto view = tab.existingWebView();
    if (!view) return;
    view->terminateWebProcess();
    runMainLoopUntil([&] { return tab.navigationError.get() == std::optional<std::string>(webProcessTerminatedMessage); },
                     30);
}

// `again` starts the load anew where a reload would not (a link's target that never became the
// tab's page); by default the tab reloads.
inline bool waitForPage(BrowserTab& tab, const std::string& title, double limitSeconds = 180,
                        const std::function<void()>& again = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool failed = false;
        bool settled = runMainLoopUntil(
            [&] {
                if (tab.loading.get()) return false;
                if (tab.title.get() == title) return true;
                failed = tab.navigationError.get().has_value();
                return failed;
            },
            limitSeconds);
        if (!settled) return false;
        if (!failed) return true;
        std::fprintf(stderr, "the load of \"%s\" failed (%s); reloading\n", title.c_str(),
                     tab.navigationError.get()->c_str());
        restartWebProcess(tab);
        if (again)
            again();
        else
            tab.reload();
    }
    return false;
}

}  // namespace mirl::test
