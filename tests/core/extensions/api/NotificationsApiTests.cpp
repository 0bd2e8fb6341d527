#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/api/NotificationsApi.h"

namespace mirl {
namespace {

using namespace test;

// Holds the four properties a new notice must have. The tests put it between brackets, after an id
// or null, to form the argument array.
const char* const basic = R"({"type": "basic", "iconUrl": "i.png", "title": "T", "message": "M"})";

struct Notifications {
    Notifications() { calls.record.permissions = {"notifications"}; }

    // The namespace gets a pointer to this map and changes it in place, so the tests can read the
    // notices directly.
    std::map<std::string, ExtensionNotice> shown;
    // What the desktop was asked: an id with its title, or with nothing to withdraw it.
    std::vector<std::string> desktop;
    // Returned for every desktop request: empty accepts it, a text becomes the call's error.
    std::optional<std::string> refusal;
    std::vector<std::string> heard;
    // The functions capture `this`, so the fixture must stay where it was built; a copy's calls
    // would still write to the first one.
    ApiCalls calls{makeNotificationsApi(
        {[this](const Uuid&) { return &shown; },
         [this](const Uuid&, const std::string& id, const std::optional<ExtensionNotice>& notice) {
             // Showing "n" with the title T records "n T"; withdrawing it records just "n".
             desktop.push_back(id + (notice ? " " + notice->title : ""));
             return refusal;
         },
         [this](const Uuid&, const std::string& name, const JsonValue& arguments) {
             heard.push_back(name + " " + writeJson(arguments));
         }})};
};

TEST(NotificationsApi, ShowsUpdatesAndClearsTheExtensionsNotices) {
    Notifications notifications;
    auto& calls = notifications.calls;
    EXPECT_EQ(calls.call("notifications.create", std::string(R"(["n", )") + basic + "]"), R"("n")");
    auto made = calls.call("notifications.create", std::string("[null, ") + basic + "]");
    // Without an id, one the extension can't have used.
    EXPECT_EQ(made.rfind("\"mirl-", 0), 0u) << made;
    // `made` is still quoted JSON, so it can be put in as a key. The generated id starts with
    // "mirl-" and so sorts before "n".
    EXPECT_EQ(calls.call("notifications.getAll", "[]"), R"({)" + made + R"(:true,"n":true})");
    EXPECT_EQ(calls.call("notifications.update", R"(["n", {"title": "U"}])"), "true");
    EXPECT_EQ(notifications.shown.at("n").title, "U");
    EXPECT_EQ(calls.call("notifications.update", R"(["gone", {"title": "U"}])"), "false");
    EXPECT_EQ(calls.call("notifications.clear", R"(["n"])"), "true");
    EXPECT_EQ(calls.call("notifications.clear", R"(["n"])"), "false");
    EXPECT_EQ(notifications.desktop.back(), "n");
    // One event for two clears: the second found no notice and announced nothing.
    EXPECT_EQ(notifications.heard, std::vector<std::string>{R"(notifications.onClosed ["n",false])"});
    EXPECT_EQ(calls.call("notifications.getPermissionLevel", "[]"), R"("granted")");
}

TEST(NotificationsApi, RefusalsLeaveTheNoticesAsTheyWere) {
    Notifications notifications;
    auto& calls = notifications.calls;
    notifications.refusal = "no desktop";
    EXPECT_EQ(calls.call("notifications.create", std::string(R"(["n", )") + basic + "]"),
              "error: no desktop");
    // A notice the desktop refused isn't kept in the map.
    EXPECT_TRUE(notifications.shown.empty());
    EXPECT_EQ(calls.call("notifications.clear", "[3]"), "error: Wrong arguments for notifications.clear.");
    // The refusal is still set, yet the answer names the missing properties: the arguments are
    // checked before the desktop's answer counts.
    EXPECT_EQ(calls.call("notifications.create", R"(["n", {"type": "basic"}])"),
              "error: Some of the required properties are missing: type, iconUrl, title and message.");
    EXPECT_EQ(calls.fromContentScript("notifications.getAll", "[]"),
              "error: unsupported extension API: notifications.getAll");
    calls.record.permissions = {};
    EXPECT_EQ(calls.call("notifications.getAll", "[]"),
              "error: The extension has no “notifications” permission.");
}

}  // namespace
}  // namespace mirl
