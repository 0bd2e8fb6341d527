/*
 * Sets a proxy through the engine's API table and follows it to three places: the settings applied
 * to the profile's fake data store, the file in the extension's record folder, and the change
 * events. Profile updates then switch the extension off and on without a second set call, so the
 * proxy that returns has to come from what was kept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CoordinatedFixture.h"
#include "NamespaceCalls.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/profiles/ProfileRuntime.h"
#include "support/FakeExtensionRuntime.h"
#include "support/FakeWebsiteDataStores.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// The browser applies the proxy an extension of the profile sets to that profile's session and
// keeps it in the extension's record folder; turning the extension off gives the session back
// its own setting, and the extension's pages hear each change.
TEST(ExtensionProxyCalls, TheProfilesSessionFollowsItsExtensionsAsTheyAreTurnedOnAndOff) {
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
    auto* store = dynamic_cast<test::FakeWebsiteDataStore*>(app->runtime(profileID)->dataStore().get());
    ASSERT_TRUE(store);

    InstalledExtension setter;
    setter.permissions = {"proxy"};
    engine->listening = {setter};
    // The record is put into the profile by hand, so its folder is made by hand too. Both go by
    // the id of setter, which is also the caller of the API.
    const auto folder = ExtensionStorage{app->directory()}.recordFolder(profileID, setter.id);
    std::filesystem::create_directories(folder);
    app->updateProfile(profileID, [&](Profile& profile) { profile.extensions.push_back(setter); });

    auto set = test::callWithDetails(
        table, setter, "proxy.settings.set",
        R"({"value": {"mode": "fixed_servers", "rules": {"singleProxy": {"host": "p.example"}}}})");
    ASSERT_TRUE(set.ok) << set.error;
    ASSERT_EQ(store->proxy.applied.size(), 1u);
    EXPECT_EQ(store->proxy.applied.back().defaultProxy, "http://p.example:80");
    EXPECT_TRUE(std::filesystem::exists(folder / "proxy.json"));
    ASSERT_EQ(engine->events.size(), 1u);
    EXPECT_EQ(std::get<1>(engine->events[0]), "proxy.settings.onChange");
    EXPECT_EQ(std::get<2>(engine->events[0])[0]["levelOfControl"].asString(), "controlled_by_this_extension");

    app->updateProfile(profileID, [&](Profile& profile) { profile.extensions.back().enabled = false; });
    ASSERT_EQ(store->proxy.applied.size(), 2u);
    // Default-constructed settings stand for the session without an extension's proxy, which the
    // event reports as mode "system".
    EXPECT_EQ(store->proxy.applied.back(), NetworkProxySettings{});
    ASSERT_EQ(engine->events.size(), 2u);
    EXPECT_EQ(std::get<2>(engine->events[1])[0]["value"]["mode"].asString(), "system");

    app->updateProfile(profileID, [&](Profile& profile) { profile.extensions.back().enabled = true; });
    // Checks the latest settings rather than how many were applied, so a repeated application
    // would pass here.
    EXPECT_EQ(store->proxy.applied.back().defaultProxy, "http://p.example:80");
    EXPECT_EQ(
        test::callWithDetails(table, setter, "proxy.settings.get", "{}").value["levelOfControl"].asString(),
        "controlled_by_this_extension");
}

}  // namespace
