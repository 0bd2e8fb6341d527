/*
 * Starts one application on a fake extension engine and calls the downloads namespace through the
 * API table that engine was given. Two records go into the shared list, one under a random profile
 * id and one under the caller's profile, and both the search answer and the event log must show
 * just the second. The same download request is then made before and after a window of the profile
 * opens, so the refusal and the success differ by that window alone.
 */
#include <gtest/gtest.h>

#include "CoordinatedFixture.h"
#include "NamespaceCalls.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"
#include "support/FakeDownloads.h"
#include "support/FakeExtensionRuntime.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {}  // namespace

// The application serves a profile's extensions its own downloads, from the one download list of
// every profile; what they download goes with the profile's window into the folder the
// preferences name.
TEST(ExtensionDownloadCalls, AProfilesExtensionsReachItsOwnDownloadsAndItsWindow) {
    Launch launch;
    test::FakeExtensionRuntime* engine = nullptr;
    BrowserApplication::Options options = test::answeringExtensions(engine);
    auto app = launch.start(std::move(options));
    launch.env.settle();
    const Uuid profileID = app->profiles.get().front().id;
    ASSERT_TRUE(app->runtime(profileID));
    launch.env.settle();
    ASSERT_TRUE(engine && engine->calls.namespaces);
    const ExtensionApiTable& table = *engine->calls.namespaces;
    InstalledExtension caller;
    caller.permissions = {"downloads"};
    // Listening has to begin before any download is added, or the creation event counted below
    // would have no hearer. The permissions are filled in first because the braces copy the caller
    // as it stands.
    engine->listening = {caller};

    const auto chosen = launch.env.dataDirectory() / "Chosen";
    auto preferences = app->preferences();
    preferences.downloadFolder = chosen.string();
    app->setPreferences(preferences);
    test::addDownload(app->downloads(), Uuid::make(),
                      [](DownloadItem& item) { item.sourceURL = "https://files.test/another-profile.txt"; });
    test::addDownload(app->downloads(), profileID, [&](DownloadItem& item) {
        item.finished = true;
        item.sourceURL = "https://files.test/mine.txt";
        item.destination = chosen / "mine.txt";
    });
    // The argument list holds one empty query, which filters nothing, so the other profile's
    // record can be kept out by its owner alone.
    auto found = test::callWithArguments(table, caller, "downloads.search", "[{}]");
    ASSERT_TRUE(found.ok) << found.error;
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(found.value[0]["url"].asString(), "https://files.test/mine.txt");
    // Only the profile's own download was heard of.
    ASSERT_EQ(engine->events.size(), 1u);
    EXPECT_EQ(std::get<1>(engine->events[0]), "downloads.onCreated");

    // Without a window of the profile nothing can fetch it.
    EXPECT_EQ(test::callWithArguments(table, caller, "downloads.download",
                                      R"([{"url": "https://files.test/new.txt"}])")
                  .error,
              "No browser window of the profile can download.");
    auto window = app->openWindow(profileID, std::nullopt, true);
    launch.env.settle();
    auto started = test::callWithArguments(table, caller, "downloads.download",
                                           R"([{"url": "https://files.test/new.txt"}])");
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_EQ(started.value.asInteger(), 2);
    // New downloads stand at the front of the list, ahead of the two records added by hand.
    const auto& newest = *app->downloads().items().front();
    EXPECT_EQ(newest.profileID, profileID);
    EXPECT_EQ(newest.windowID, window->id);
    ASSERT_TRUE(newest.placement);
    EXPECT_EQ(newest.placement->folder, chosen);
}
