/*
 * Runs a table of extension records through freshly launched applications and checks when
 * callbacks that wait for request filters run. Each case adds one record to the first profile
 * while the fake engine is marked as starting, reads the pending state and queues two callbacks.
 * The wait ends through the engine's release or the hand-advanced main queue clock, and settle()
 * lets posted work run before the counter is read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "NamespaceCalls.h"
#include "SessionFixtures.h"
#include "core/app/BrowserApplication.h"
#include "core/model/InstalledExtension.h"
#include "core/model/Profile.h"
#include "support/FakeExtensionRuntime.h"

using namespace mirl;
using namespace mirl::test::fixtures;
using namespace std::chrono_literals;

namespace {

// A start's pages wait for the profile's enabled extensions that filter requests, until the
// engine says their listeners and rules are in place or five seconds have passed on the
// application's clock; a profile without one doesn't wait at all.
TEST(RequestFilterStart, PagesWaitForFilteringExtensionsAtMostAFewSeconds) {
    // What ends the wait: releaseFilters() or the clock alone. Cases that don't wait leave the
    // loop before this is read.
    enum class Engine { releases, staysStarting };
    struct Case {
        const char* name;
        std::vector<std::string> permissions;
        bool enabled;
        Engine engine;
        bool waits;
    };
    const Case cases[] = {
        {"webRequest, ready", {"webRequest", "webRequestBlocking", "<all_urls>"}, true, Engine::releases, true},
        {"declarativeNetRequest, ready", {"declarativeNetRequest"}, true, Engine::releases, true},
        {"with host access, never ready", {"declarativeNetRequestWithHostAccess"}, true, Engine::staysStarting,
         true},
        {"webRequest, never ready", {"webRequest"}, true, Engine::staysStarting, true},
        {"disabled", {"webRequest"}, false, Engine::staysStarting, false},
        {"no filtering permission", {"storage", "tabs"}, true, Engine::staysStarting, false},
    };
    for (const auto& c : cases) {
        Launch launch;
        test::FakeExtensionRuntime* engine = nullptr;
        auto app = launch.start(test::answeringExtensions(engine));
        launch.env.settle();
        const Uuid profileID = app->profiles.get().front().id;
        ASSERT_TRUE(app->runtime(profileID)) << c.name;
        launch.env.settle();
        ASSERT_TRUE(engine) << c.name;
        // Set before the record is added, so the pending check right after updateProfile already
        // meets an engine that is still starting.
        engine->filtersStarting = true;
        InstalledExtension record;
        record.permissions = c.permissions;
        record.enabled = c.enabled;
        app->updateProfile(profileID, [&](Profile& profile) { profile.extensions.push_back(record); });

        EXPECT_EQ(app->requestFiltersPending(profileID), c.waits) << c.name;
        int ran = 0;
        // Two callbacks show that the end of the wait runs both, not just the last one queued.
        app->whenRequestFiltersReady(profileID, [&] { ++ran; });
        app->whenRequestFiltersReady(profileID, [&] { ++ran; });
        launch.env.settle();
        if (!c.waits) {
            EXPECT_EQ(ran, 2) << c.name;
            continue;
        }
        EXPECT_EQ(ran, 0) << c.name;
        if (c.engine == Engine::releases) {
            engine->releaseFilters();
        } else {
            // One millisecond short of the limit nothing may run; 4999 ms plus 1 ms then reaches
            // exactly 5000 ms.
            launch.env.mainQueue.advance(4999ms);
            launch.env.settle();
            EXPECT_EQ(ran, 0) << c.name;
            launch.env.mainQueue.advance(1ms);
        }
        launch.env.settle();
        EXPECT_EQ(ran, 2) << c.name;
        // Once settled, no page of the profile waits again at this start.
        EXPECT_FALSE(app->requestFiltersPending(profileID)) << c.name;
        // No settle() follows, so this callback has to run inside the call itself.
        app->whenRequestFiltersReady(profileID, [&] { ++ran; });
        EXPECT_EQ(ran, 3) << c.name;
    }
}

}  // namespace
