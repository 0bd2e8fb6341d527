/*
 * Starts an application with a fake extension runtime, adds two extensions to its first profile,
 * and sends a table of tab group calls straight to the namespace dispatcher. Each row is judged by
 * the answer handed to the callback: an array on success, or an exact error text.
 */
#include <gtest/gtest.h>

#include "CoordinatedFixture.h"
#include "NamespaceCalls.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"
#include "support/FakeExtensionRuntime.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// The profile's namespaces serve the tab groups to the extensions that hold their permission,
// through the application's tab calls; content scripts don't reach them.
TEST(ExtensionTabGroupCalls, TheGroupsNeedTheirPermissionAndAnExtensionPage) {
    Launch launch;
    test::FakeExtensionRuntime* engine = nullptr;
    BrowserApplication::Options options = test::answeringExtensions(engine);
    auto app = launch.start(std::move(options));
    launch.env.settle();
    const Uuid profileID = app->profiles.get().front().id;
    // The runtime is requested before engine is checked, and the second settle lets pending work
    // finish before its namespaces are used.
    ASSERT_TRUE(app->runtime(profileID));
    launch.env.settle();
    ASSERT_TRUE(engine && engine->calls.namespaces);
    InstalledExtension grouping, other;
    grouping.permissions = {"tabGroups"};
    other.permissions = {"tabs"};
    app->updateProfile(profileID, [&](Profile& profile) {
        profile.extensions.push_back(grouping);
        profile.extensions.push_back(other);
    });

    struct Case {
        const char* name;
        const InstalledExtension* caller;
        bool contentScript;
        const char* api;
        const char* args;
        // Null means the call must succeed; otherwise the error must equal this text exactly.
        const char* refusal;
    };
    // The permission and content script rows each change one thing from the served row, so the
    // refusal can only come from that change. A content script gets the same wording as a call
    // that doesn't exist, even though its extension holds the permission.
    const Case cases[] = {
        {"served", &grouping, false, "tabGroups.query", "[{}]", nullptr},
        {"unknown group", &grouping, false, "tabGroups.get", "[5]", "No group with id: 5."},
        {"bad colour", &grouping, false, "tabGroups.query", R"([{"color": "black"}])",
         "Wrong arguments for tabGroups.query."},
        {"no permission", &other, false, "tabGroups.query", "[{}]",
         "The extension has no “tabGroups” permission."},
        {"content script", &grouping, true, "tabGroups.query", "[{}]",
         "unsupported extension API: tabGroups.query"},
        {"no such call", &grouping, false, "tabGroups.create", "[{}]",
         "unsupported extension API: tabGroups.create"},
    };
    for (const auto& c : cases) {
        ExtensionCall call{c.api, parseJson(c.args)};
        ExtensionCallSource source;
        source.contentScript = c.contentScript;
        // Stays empty until the callback runs. Nothing settles between the dispatch and the check,
        // so the answer must arrive before dispatch returns.
        std::optional<ExtensionApiAnswer> answer;
        // A true result means the call was taken up, not that it succeeded: refused rows must
        // return true as well.
        ASSERT_TRUE(engine->calls.namespaces->dispatch({c.caller->id, *c.caller, call, source},
                                                       [&](ExtensionApiAnswer given) { answer = given; }))
            << c.name;
        ASSERT_TRUE(answer) << c.name;
        if (c.refusal) {
            EXPECT_FALSE(answer->ok) << c.name;
            EXPECT_EQ(answer->error, c.refusal) << c.name;
        } else {
            EXPECT_TRUE(answer->ok) << c.name << " " << answer->error;
            // Only the shape is checked, so an empty list passes.
            EXPECT_TRUE(answer->value.isArray()) << c.name;
        }
    }
}

}  // namespace
