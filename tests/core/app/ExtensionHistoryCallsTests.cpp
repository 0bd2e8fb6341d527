#include <gtest/gtest.h>

#include "CoordinatedFixture.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionHistory.h"
#include "core/extensions/ExtensionRuntime.h"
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
    BrowserApplication::Options options;
    options.extensionRuntime = [&](const Uuid&, std::shared_ptr<WebsiteDataStore>) {
        auto made = std::make_unique<test::FakeExtensionRuntime>();
        made->answersAtOnce = true;
        engine = made.get();
        return made;
    };
    auto app = launch.start(std::move(options));
    launch.env.settle();
    const Uuid profileID = app->profiles.get().front().id;
    // The profile's extensions start with its runtime.
    ASSERT_TRUE(app->runtime(profileID));
    launch.env.settle();
    ASSERT_TRUE(app->extensionRuntime(profileID));
    ASSERT_TRUE(engine && engine->calls.history);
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

    auto found = engine->calls.history("history.search", parseJson(R"({"text": "alpha"})"));
    ASSERT_EQ(found.answer.size(), 1u);
    EXPECT_EQ(found.answer[0]["visitCount"].asInteger(), 1);
    // The extension's own visit is heard as any other.
    engine->calls.history("history.addUrl", parseJson(R"({"url": "https://b.example/"})"));
    EXPECT_EQ(app->profile(profileID)->history.front().address, "https://b.example/");
    ASSERT_EQ(engine->events.size(), 2u);
    EXPECT_EQ(std::get<2>(engine->events[1])[0]["url"].asString(), "https://b.example/");

    auto removed = engine->calls.history("history.deleteUrl", parseJson(R"({"url": "https://b.example/"})"));
    ASSERT_EQ(removed.events.size(), 1u);
    EXPECT_EQ(removed.events[0].first, "history.onVisitRemoved");
    EXPECT_EQ(app->profile(profileID)->history.size(), 1u);
    EXPECT_EQ(engine->events.size(), 2u) << "a deletion is no new visit";
    // A refusal leaves the profile as it was.
    EXPECT_THROW(engine->calls.history("history.deleteRange", parseJson("{}")), ExtensionCallError);
    EXPECT_EQ(app->profile(profileID)->history.size(), 1u);
}

}  // namespace
