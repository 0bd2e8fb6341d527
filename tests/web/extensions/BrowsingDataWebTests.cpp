/*
 * Installs a small extension in a running application and lets its worker clear browsing data
 * through the extension interface, then checks the real cookie store and the profile's history.
 * The worker has no direct way to report to the test, so it writes its outcome into the title of
 * its toolbar action, which the test polls while it runs the main loop and the background queue.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/windows/BrowserWindowState.h"
#include "platform/GLibMainQueue.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/WebApplication.h"
#include "support/WebKitCookies.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// this returns.
void writeClearingFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// One queue for the whole process, made at first use, so the runtimes that refer to it can't
// outlive a test's own queue.
GLibMainQueue& clearingQueue() {
    static GLibMainQueue queue;
    return queue;
}

BrowserApplication::Options clearingOptions() {
    BrowserApplication::Options made;
    // Builds the real engine's runtime on the data store it is handed, so what the extension
    // clears is the same store the test reads.
    made.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
        return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), clearingQueue());
    };
    return made;
}

class BrowsingDataWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    void SetUp() override { window = web.app.openWindow(web.profileID, std::nullopt, false); }
    void TearDown() override { window->windowWillClose(); }

    // Looked up at each call from the application, so the helpers show the current state and not a
    // copy from the setup.
    ExtensionManager& manager() { return web.app.runtime(web.profileID)->extensions(); }
    WebsiteDataStore& store() { return *web.app.runtime(web.profileID)->dataStore(); }
    const Profile& profile() { return *web.app.profile(web.profileID); }
    // An extension that isn't loaded yet gives a text of its own, so the test can poll from the
    // start and a failure prints something readable.
    std::string title(const Uuid& id) {
        auto found = manager().contexts->find(id);
        return found == manager().contexts->end() ? std::string("(not loaded)")
                                                  : found->second.action.title();
    }

    test::TempDir temp;
    test::WebApplication<> web{clearingOptions()};
    std::shared_ptr<BrowserWindowState> window;
};

}  // namespace

// An extension's worker removes the profile's cookies and its history since a moment: the
// cookies in the real engine's store are gone, the visits before the moment stay.
TEST_F(BrowsingDataWebTest, AnExtensionRemovesTheProfilesCookiesAndRecentHistory) {
    // One cookie for a single host and one for a domain, marked by the leading dot; removing by an
    // empty filter must take both.
    test::addCookie(store(), "one", "a.example.test");
    test::addCookie(store(), "two", ".b.example.test");
    ASSERT_EQ(test::cookieNames(test::allCookies(store())).size(), 2u);
    web.app.updateProfile(web.profileID, [](Profile& changed) {
        // These are seconds, while the worker's limit of 1700000000000 is milliseconds, or
        // 1,700,000,000 seconds. The second visit is 100 seconds after it and goes; the first is
        // long before it and stays.
        for (auto [address, seconds] : {std::pair{"https://old.example/", 1'600'000'000.0},
                                        std::pair{"https://new.example/", 1'700'000'100.0}}) {
            Visit visit;
            visit.address = address;
            visit.date = Date::fromUnixSeconds(seconds);
            changed.history.push_back(visit);
        }
    });

    auto folder = temp / "cleaner";
    writeClearingFile(folder / "manifest.json", R"({"manifest_version": 3, "name": "Cleaner", "version": "1",
        "action": {}, "permissions": ["browsingData"], "background": {"service_worker": "bg.js"}})");
    // The steps are awaited in turn, so the title is set only after the last removal. History is
    // removed through a callback and the rest through promises, which tries both forms; an error
    // in an awaited promise ends in the "failed" title.
    writeClearingFile(folder / "bg.js", R"(
(async () => {
  try {
    const settings = await chrome.browsingData.settings();
    await chrome.browsingData.removeCookies({});
    await new Promise((done) => chrome.browsingData.removeHistory({since: 1700000000000}, done));
    await chrome.browsingData.remove({}, {formData: true, passwords: true});
    chrome.action.setTitle({title: 'removed ' + settings.dataRemovalPermitted.cookies + ' ' +
        settings.dataRemovalPermitted.passwords});
  } catch (error) {
    chrome.action.setTitle({title: 'failed: ' + error.message});
  }
})();
)");
    // Three states: empty while the install runs, a null pointer after success, an exception after
    // failure.
    std::optional<std::exception_ptr> done;
    manager().installFolder(folder, std::nullopt, std::nullopt, false,
                            [&](std::exception_ptr failure) { done = failure; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
    ASSERT_FALSE(done.value_or(nullptr));
    // The extension just installed is the last in the profile's list.
    const Uuid id = profile().extensions.back().id;
    // The site icons are cleared on the background queue, which the test runs by hand.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        // Drains what is queued on each turn of the loop; without it the removal would never
        // finish and the title never change.
        while (web.background.runNext()) {
        }
        // A failure ends the wait as well, so the check below shows its message at once instead of
        // a timeout.
        return title(id).starts_with("removed") || title(id).starts_with("failed");
    })) << title(id);
    // Cookies may be removed and passwords may not, yet the call that named passwords still came
    // back without an error.
    EXPECT_EQ(title(id), "removed true false");
    EXPECT_TRUE(test::allCookies(store()).empty());
    std::vector<std::string> kept;
    for (const auto& visit : profile().history) kept.push_back(visit.address);
    EXPECT_EQ(kept, std::vector<std::string>{"https://old.example/"});
    // The profile must no longer be marked busy once the clearing is over.
    EXPECT_FALSE(web.app.busyProfileIDs->count(web.profileID));
}
