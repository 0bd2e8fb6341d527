/*
 * Runs action and commands calls through the API table with a manager function that the tests fill
 * in later. Each namespace gets a getter for that function instead of a copy, so one table shows
 * the behaviour before and after a manager exists. Action calls are refused without it, while the
 * command list falls back to the manifest in the extension's folder.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../ExtensionTestFiles.h"
#include "ApiCalls.h"
#include "core/extensions/api/ActionApi.h"
#include "core/extensions/api/CommandsApi.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;

TEST(ActionApi, TheManagersAnswersComeBackAndItsRefusalsToo) {
    ExtensionRuntime::ActionCalls manager;
    std::vector<std::string> asked;
    // The getter returns a reference to the local variable, so the assignment below reaches a
    // namespace that is already built.
    ApiCalls calls(
        makeActionApi("action", [&]() -> const ExtensionRuntime::ActionCalls& { return manager; }));
    // Before the manager answers, there is no action to change.
    EXPECT_EQ(calls.call("action.setTitle", R"([{"title": "T"}])"),
              "error: unsupported extension API: action.setTitle");
    manager = [&](const Uuid& id, const std::string& api, const JsonValue& details) -> JsonValue {
        EXPECT_EQ(id, calls.record.id);
        asked.push_back(api + " " + writeJson(details));
        if (api == "action.getTitle") return "T";
        // The thrown error comes back as the call's answer, its text after "error: ".
        throw ExtensionCallError("Wrong arguments for " + api + ".");
    };
    EXPECT_EQ(calls.call("action.getTitle", R"([{"tabId": 3}])"), R"("T")");
    EXPECT_EQ(calls.call("action.setIcon", "[7]"), "error: Wrong arguments for action.setIcon.");
    // The manager gets the first argument, not the whole array: `[{"tabId": 3}]` arrives as
    // `{"tabId":3}` and `[7]` as `7`.
    EXPECT_EQ(asked, (std::vector<std::string>{R"(action.getTitle {"tabId":3})", "action.setIcon 7"}));
    // Content scripts have no action of their own.
    EXPECT_EQ(calls.fromContentScript("action.getTitle", "[{}]"),
              "error: unsupported extension API: action.getTitle");
    // Still two: the content script's call was refused before it reached the manager.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(CommandsApi, TheManagerGivesTheKeysAndTheManifestNamesTheCommandsWithoutIt) {
    TempDir folder;
    writeTestFile(folder / "manifest.json", R"({"name": "x", "version": "1", "manifest_version": 3,
        "commands": {"toggle": {"suggested_key": {"default": "Ctrl+Shift+Y"}, "description": "Toggle it"}}})");
    ExtensionRuntime::ActionCalls manager;
    ApiCalls calls(makeCommandsApi([&]() -> const ExtensionRuntime::ActionCalls& { return manager; },
                                   [&](const Uuid&) { return folder.path(); }));
    // The manager is still empty here, so the name and description come from the manifest written
    // above.
    auto listed = parseJson(calls.call("commands.getAll", "[]"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"].asString(), "toggle");
    EXPECT_EQ(listed[0]["description"].asString(), "Toggle it");
    manager = [](const Uuid&, const std::string& api, const JsonValue&) -> JsonValue {
        return JsonValue::array({JsonValue(api)});
    };
    // Once there is a manager its answer is passed on whole, with nothing of the manifest mixed
    // in.
    EXPECT_EQ(calls.call("commands.getAll", "[]"), R"(["commands.getAll"])");
    EXPECT_EQ(calls.fromContentScript("commands.getAll", "[]"),
              "error: unsupported extension API: commands.getAll");
    // An event's name is no call: the table reports it as not taken, which differs from an error
    // answer.
    EXPECT_EQ(calls.call("commands.onCommand", "[]"), "not taken");
}

}  // namespace
}  // namespace mirl
