/*
 * Checks which scripting calls get through to the injecting port and which are refused first, by
 * manifest version, permission and the details given. Injections are answered at once with an
 * empty array, so "[]" in a test means that the call reached the port. Registered content scripts
 * take another path: they are kept in a registration store, and a change to it asks for the pages
 * to be updated. The fixture's members are read at each call, so a test may change the manifest,
 * the permissions or the browser after the API is built.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/ContentScriptRegistrations.h"
#include "core/extensions/api/ScriptingApi.h"

namespace mirl {
namespace {

using namespace test;

using BrowserAnswer = std::function<JsonValue(const Uuid&, const std::string&, const JsonValue&)>;

struct Scripting {
    Scripting() { calls.record.permissions = {"scripting"}; }

    // Does nothing but be there: an empty function stands for a browser without tabs, and the
    // calls are then unsupported.
    BrowserAnswer browser = [](const Uuid&, const std::string&, const JsonValue&) { return JsonValue(); };
    JsonValue manifest = parseJson(R"({"manifest_version": 3})");
    // The check passed in accepts whatever it is given, so it turns no registration down.
    ContentScriptRegistrations registrations{std::nullopt, [](const std::string&) { return true; }};
    // Counts how often the pages were to be given the registered scripts anew.
    int installed = 0;
    // The injections asked for: the call, and whether as version 2's.
    std::vector<std::string> injected;
    // The first lambda names its return type because it would otherwise return a copy of browser;
    // the API is to see the member itself, also after a test has replaced it.
    ApiCalls calls{makeScriptingApi(
        {[this]() -> const BrowserAnswer& { return browser; }, [this](const Uuid&) { return manifest; },
         [this](const Uuid&) { return &registrations; }, [this](const Uuid&) { ++installed; },
         [this](const Uuid&, const ExtensionCall& call, bool version2, ExtensionApiReply reply) {
             injected.push_back(call.api + (version2 ? " 2" : " 3"));
             reply(ExtensionApiAnswer::resolve(JsonValue::array()));
         }})};
};

TEST(ScriptingApi, VersionThreeNeedsThePermissionAndNamesNoCode) {
    struct Case {
        int version;
        std::vector<std::string> permissions;
        const char* details;
        const char* expected;
        // Null where the call must be refused before anything is injected.
        const char* injected;
    };
    // The same "code" detail is an unexpected property in version 3 and accepted in version 2, and
    // version 2 gets through with an empty permission list.
    const Case cases[] = {
        {3,
         {"scripting"},
         R"({"target": {"tabId": 1}, "files": ["a.js"]})",
         "[]",
         "scripting.executeScript 3"},
        {3,
         {},
         R"({"target": {"tabId": 1}, "files": ["a.js"]})",
         "error: The extension has no “scripting” permission.",
         nullptr},
        {3,
         {"scripting"},
         R"({"target": {"tabId": 1}, "code": "1"})",
         "error: Unexpected property: 'code'.",
         nullptr},
        {3,
         {"scripting"},
         R"({"target": {"tabId": 1}, "runAt": "document_end"})",
         "error: Unexpected property: 'runAt'.",
         nullptr},
        // Version 2's tabs.executeScript needs the website's grant alone and names code.
        {2, {}, R"({"target": {"tabId": 1}, "code": "1"})", "[]", "scripting.executeScript 2"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so injected holds this case's calls alone.
        Scripting scripting;
        scripting.manifest = parseJson("{\"manifest_version\": " + std::to_string(c.version) + "}");
        scripting.calls.record.permissions = c.permissions;
        EXPECT_EQ(scripting.calls.call("scripting.executeScript", std::string("[") + c.details + "]"),
                  c.expected)
            << c.details;
        // The answer alone wouldn't show that a refused call injected nothing, so the port's list
        // is compared too.
        EXPECT_EQ(scripting.injected,
                  c.injected ? std::vector<std::string>{c.injected} : std::vector<std::string>{})
            << c.details;
    }
}

TEST(ScriptingApi, RegistrationsAreKeptAndPutIntoThePagesWhenTheyChange) {
    Scripting scripting;
    auto& calls = scripting.calls;
    // The outer brackets are the call's argument list and the inner ones its first argument, an
    // array of scripts.
    EXPECT_EQ(calls.call("scripting.registerContentScripts",
                         R"([[{"id": "a", "matches": ["https://a.example/*"], "js": ["a.js"]}]])"),
              "null");
    EXPECT_EQ(scripting.installed, 1);
    EXPECT_EQ(parseJson(calls.call("scripting.getRegisteredContentScripts", "[null]")).size(), 1u);
    // Reading the registrations back leaves the pages alone, so the count stays at one.
    EXPECT_EQ(scripting.installed, 1);
    EXPECT_TRUE(scripting.injected.empty());
    // Without the browser's tabs, or from a content script, there is nothing to script.
    EXPECT_EQ(calls.fromContentScript("scripting.getRegisteredContentScripts", "[null]"),
              "error: unsupported extension API: scripting.getRegisteredContentScripts");
    // The calls above worked with the same API object, so the browser is looked up at each call
    // and not once when the API is made.
    scripting.browser = nullptr;
    EXPECT_EQ(calls.call("scripting.getRegisteredContentScripts", "[null]"),
              "error: unsupported extension API: scripting.getRegisteredContentScripts");
}

}  // namespace
}  // namespace mirl
