/*
 * Runs the permissions calls against a made-up extension whose manifest, kept record, user prompt
 * and event sender are lambdas of one fixture. A call goes in as JSON text, and its answer comes
 * back as text, or as "no answer" while the user has yet to decide. The prompt's callback is kept,
 * so a test replies by calling it and then reads the outcome with latest(). Grants live in
 * calls.record: a removal or an accepted request changes it, and the next call reads it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/api/PermissionsApi.h"

namespace mirl {
namespace {

using namespace test;

// The lambdas hold this, so a Permissions must stay where it was built: a copy's API would still
// work on the first one's record and lists.
struct Permissions {
    Permissions() {
        calls.record.permissions = {"storage", "tabs"};
        calls.source.userGesture = true;
    }

    // "tabs" is optional yet granted in the constructor, "bookmarks" is optional and not granted,
    // and "history" is in neither list, so asking for it is refused.
    JsonValue manifest =
        parseJson(R"({"permissions": ["storage"], "optional_permissions": ["tabs", "bookmarks"]})");
    std::vector<std::string> heard;
    std::vector<std::string> asked;
    // Empty until a request reaches the prompt; calling it before then throws
    // std::bad_function_call.
    std::function<void(bool)> answer;
    ApiCalls calls{makePermissionsApi(
        {[this](const Uuid&) { return manifest; }, [this](const Uuid&) { return &calls.record; },
         [this](const Uuid&, const InstalledExtension& record) { calls.record = record; },
         [this](const Uuid&, const std::string& request, std::function<void(bool)> given) {
             asked.push_back(request);
             answer = std::move(given);
         },
         [this](const Uuid&, const std::string& name, const JsonValue& arguments) {
             heard.push_back(name + " " + writeJson(arguments));
         }})};
};

TEST(PermissionsApi, GivingBackAndAskingAgainChangeTheGrants) {
    Permissions permissions;
    auto& calls = permissions.calls;
    EXPECT_EQ(calls.call("permissions.contains", R"([{"permissions": ["tabs"]}])"), "true");
    EXPECT_EQ(calls.call("permissions.remove", R"([{"permissions": ["tabs"]}])"), "true");
    EXPECT_EQ(calls.call("permissions.contains", R"([{"permissions": ["tabs"]}])"), "false");
    EXPECT_EQ(calls.call("permissions.remove", R"([{"permissions": ["tabs"]}])"), "false");
    // Two removals but one event: the second found nothing to take away and answered false.
    ASSERT_EQ(permissions.heard.size(), 1u);
    // rfind from position 0 matches at the very start or not at all, so this checks the event's
    // name and leaves its arguments open.
    EXPECT_EQ(permissions.heard[0].rfind("permissions.onRemoved ", 0), 0u);
    // Held already: granted without asking.
    EXPECT_EQ(calls.call("permissions.request", R"([{"permissions": ["storage"]}])"), "true");
    EXPECT_TRUE(permissions.asked.empty());
    EXPECT_EQ(calls.call("permissions.request", R"([{"permissions": ["tabs"]}])"), "no answer");
    ASSERT_EQ(permissions.asked.size(), 1u);
    permissions.answer(true);
    EXPECT_EQ(calls.latest(), "true");
    EXPECT_EQ(calls.call("permissions.contains", R"([{"permissions": ["tabs"]}])"), "true");
    EXPECT_EQ(permissions.heard.back().rfind("permissions.onAdded ", 0), 0u);
    auto all = parseJson(calls.call("permissions.getAll", "[]"));
    // "storage" was held throughout and "tabs" came back with the user's yes, which makes two.
    EXPECT_EQ(all["permissions"].size(), 2u);
}

TEST(PermissionsApi, MoreIsAskedForOnlyThroughTheUserAndTheManifest) {
    Permissions permissions;
    auto& calls = permissions.calls;
    calls.source.userGesture = false;
    EXPECT_EQ(calls.call("permissions.request", R"([{"permissions": ["bookmarks"]}])"),
              "error: This function must be called during a user gesture");
    calls.source.userGesture = true;
    EXPECT_EQ(calls.call("permissions.request", R"([{"permissions": ["history"]}])"),
              "error: Only permissions specified in the manifest may be requested.");
    EXPECT_EQ(calls.call("permissions.request", R"([{"permissions": ["bookmarks"]}])"), "no answer");
    permissions.answer(false);
    EXPECT_EQ(calls.latest(), "false");
    EXPECT_EQ(calls.call("permissions.contains", R"([{"permissions": ["bookmarks"]}])"), "false");
    // Neither the refusals nor the user's no changed a grant, so no event went out.
    EXPECT_TRUE(permissions.heard.empty());
    EXPECT_EQ(calls.fromContentScript("permissions.getAll", "[]"),
              "error: unsupported extension API: permissions.getAll");
}

}  // namespace
}  // namespace mirl
