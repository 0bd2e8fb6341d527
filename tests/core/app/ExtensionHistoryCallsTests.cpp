#include <gtest/gtest.h>

#include "CoordinatedFixture.h"
#include "NamespaceCalls.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionHistory.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/model/VisitRecording.h"
#include "support/FakeExtensionRuntime.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// The browser serves the history calls of a profile's extensions over the profile it keeps, and
// tells those that may read it of each new visit.
TEST(ExtensionHistoryCalls, TheCallsChangeTheKeptProfileAndNewVisitsAreHeard) {
    Launch launch;
    test::FakeExtensionRuntime* engine = nullptr;
    BrowserApplication::Options options = test::answeringExtensions(engine);
    auto app = launch.start(std::move(options));
    launch.env.settle();
    const Uuid profileID = app->profiles.get().front().id;
    // The profile's extensions start with its runtime.
    ASSERT_TRUE(app->runtime(profileID));
    launch.env.settle();
    ASSERT_TRUE(app->extensionRuntime(profileID));
    ASSERT_TRUE(engine && engine->calls.namespaces);
    const ExtensionApiTable& table = *engine->calls.namespaces;
    InstalledExtension reader, other;
    reader.permissions = {"history"};
    other.permissions = {"tabs"};
    engine->listening = {reader, other};

    const Date now = launch.env.clock.now();
    app->updateProfile(profileID, [&](Profile& profile) {
        recordVisit(profile, "Alpha", Url::parse("https://a.example/"), now, std::nullopt);
    });
    ASSERT_EQ(engine->events.size(), 1u);
    const auto& [heard, name, arguments] = engine->events[0];
    EXPECT_EQ(heard, reader.id);
    EXPECT_EQ(name, "history.onVisited");
    EXPECT_EQ(arguments[0]["url"].asString(), "https://a.example/");
    EXPECT_EQ(arguments[0]["title"].asString(), "Alpha");

    auto found = test::callWithDetails(table, reader, "history.search", R"({"text": "alpha"})");
    ASSERT_TRUE(found.ok);
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(found.value[0]["visitCount"].asInteger(), 1);
    // The extension's own visit is heard as any other.
    EXPECT_TRUE(
        test::callWithDetails(table, reader, "history.addUrl", R"({"url": "https://b.example/"})").ok);
    EXPECT_EQ(app->profile(profileID)->history.front().address, "https://b.example/");
    ASSERT_EQ(engine->events.size(), 2u);
    EXPECT_EQ(std::get<2>(engine->events[1])[0]["url"].asString(), "https://b.example/");

    EXPECT_TRUE(
        test::callWithDetails(table, reader, "history.deleteUrl", R"({"url": "https://b.example/"})").ok);
    EXPECT_EQ(app->profile(profileID)->history.size(), 1u);
    // A deletion is no new visit: only the reader hears what went.
    ASSERT_EQ(engine->events.size(), 3u);
    EXPECT_EQ(std::get<0>(engine->events[2]), reader.id);
    EXPECT_EQ(std::get<1>(engine->events[2]), "history.onVisitRemoved");
    // A refusal leaves the profile as it was, and so does a caller without the permission.
    EXPECT_FALSE(test::callWithDetails(table, reader, "history.deleteRange", "{}").ok);
    EXPECT_EQ(test::callWithDetails(table, other, "history.deleteAll", "{}").error,
              "The extension has no “history” permission.");
    EXPECT_EQ(app->profile(profileID)->history.size(), 1u);
}

}  // namespace
