#include <gtest/gtest.h>

#include <fstream>

#include "core/extensions/ContentScriptRegistrations.h"
#include "core/extensions/ExtensionCalls.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// The lookup given to the registrations objects for the files that scripts name. Names outside
// these three, such as gone.js and gone.css, lead to the "Could not load" refusals in the table.
bool exists(const std::string& path) { return path == "a.js" || path == "b.js" || path == "s.css"; }

// The call's answer as JSON, or its refusal's text.
std::string performed(ContentScriptRegistrations& registrations, const std::string& api,
                      const std::string& argument) {
    // Turns a refusal into plain text, so one table column can hold either outcome. A refusal and
    // an answer can't be mistaken for each other here because the refusal texts aren't JSON.
    try {
        // perform takes the call's whole argument list, so the one argument is wrapped in an
        // array: the text "null" becomes [null], not an empty list.
        return writeJson(registrations.perform(api, JsonValue::array({parseJson(argument)})));
    } catch (const ExtensionCallError& error) {
        // Only ExtensionCallError is turned into text. Another kind of exception leaves this
        // function and fails the test instead of being compared.
        return error.what();
    }
}

TEST(ContentScriptRegistrations, CallsRegisterListUpdateAndUnregisterWithTheirDefaults) {
    test::TempDir temp;
    // Declared after temp, so it is destroyed before the directory object that its file path comes
    // from.
    ContentScriptRegistrations registrations(temp.path() / "registered.json", exists);
    struct Case {
        const char* api;
        const char* argument;
        const char* expected;
    };
    // The rows are one sequence and can't be reordered. Script "one" starts with a.js in world
    // ISOLATED; the refused rows leave it so, including the unregister of "one" and "none", which
    // removes neither; the update then gives it b.js and MAIN while matches and runAt stay.
    // Unregistering "two" leaves "one" alone in the last list. The answers are compared as text,
    // so the order of keys and the slashes written as \/ count too.
    const Case cases[] = {
        {"scripting.registerContentScripts",
         R"([{"id": "one", "matches": ["https://*.test/*"], "js": ["a.js"]},
             {"id": "two", "matches": ["<all_urls>"], "css": ["s.css"], "runAt": "document_start",
              "allFrames": true, "persistAcrossSessions": false, "excludeMatches": ["https://no.test/*"]}])",
         "null"},
        {"scripting.getRegisteredContentScripts", "null",
         R"([{"id":"one","matches":["https:\/\/*.test\/*"],"js":["a.js"],"css":[],"allFrames":false,)"
         R"("matchOriginAsFallback":false,"runAt":"document_idle","world":"ISOLATED","persistAcrossSessions":true},)"
         R"({"id":"two","matches":["<all_urls>"],"js":[],"css":["s.css"],"allFrames":true,)"
         R"("matchOriginAsFallback":false,"runAt":"document_start","world":"ISOLATED",)"
         R"("persistAcrossSessions":false,"excludeMatches":["https:\/\/no.test\/*"]}])"},
        {"scripting.getRegisteredContentScripts", R"({"ids": ["two", "none"]})",
         R"([{"id":"two",)"
         R"("matches":["<all_urls>"],"js":[],"css":["s.css"],"allFrames":true,"matchOriginAsFallback":false,)"
         R"("runAt":"document_start","world":"ISOLATED","persistAcrossSessions":false,)"
         R"("excludeMatches":["https:\/\/no.test\/*"]}])"},
        // Refusals change nothing.
        {"scripting.registerContentScripts", R"([{"id": "one", "matches": ["<all_urls>"], "js": ["a.js"]}])",
         "Duplicate script ID 'one'"},
        {"scripting.registerContentScripts",
         R"([{"id": "x", "matches": ["<all_urls>"], "js": ["a.js"]}, {"id": "x", "matches": ["<all_urls>"],
             "js": ["a.js"]}])",
         "Duplicate script ID 'x'"},
        {"scripting.registerContentScripts", R"([{"id": "", "matches": ["<all_urls>"], "js": ["a.js"]}])",
         "Script's ID must not be empty"},
        {"scripting.registerContentScripts", R"([{"id": "_x", "matches": ["<all_urls>"], "js": ["a.js"]}])",
         "Script's ID '_x' must not start with '_'"},
        {"scripting.registerContentScripts", R"([{"id": "x", "js": ["a.js"]}])",
         "Script with ID 'x' must specify 'matches'"},
        {"scripting.registerContentScripts", R"([{"id": "x", "matches": ["nowhere"], "js": ["a.js"]}])",
         "Script with ID 'x' has invalid match pattern 'nowhere'"},
        {"scripting.registerContentScripts", R"([{"id": "x", "matches": ["<all_urls>"]}])",
         "Script with ID 'x' must specify at least one js or css file."},
        {"scripting.registerContentScripts", R"([{"id": "x", "matches": ["<all_urls>"], "js": ["gone.js"]}])",
         "Could not load javascript 'gone.js' for script."},
        {"scripting.registerContentScripts",
         R"([{"id": "x", "matches": ["<all_urls>"], "css": ["gone.css"]}])",
         "Could not load css 'gone.css' for script."},
        {"scripting.registerContentScripts", R"([{"id": "x", "matches": ["<all_urls>"], "js": ["a.js"],
             "runAt": "soon"}])",
         "Wrong arguments for scripting.registerContentScripts."},
        {"scripting.registerContentScripts", R"([{"matches": ["<all_urls>"], "js": ["a.js"]}])",
         "Wrong arguments for scripting.registerContentScripts."},
        {"scripting.updateContentScripts", R"([{"id": "none", "js": ["b.js"]}])",
         "Script with ID 'none' does not exist."},
        {"scripting.unregisterContentScripts", R"({"ids": ["one", "none"]})", "Nonexistent script ID 'none'"},
        {"scripting.getRegisteredContentScripts", R"({"ids": ["x", "_x", ""]})", "[]"},
        // An update keeps what it doesn't name.
        {"scripting.updateContentScripts", R"([{"id": "one", "js": ["b.js"], "world": "MAIN"}])", "null"},
        {"scripting.getRegisteredContentScripts", R"({"ids": ["one"]})",
         R"([{"id":"one","matches":["https:\/\/*.test\/*"],"js":["b.js"],"css":[],"allFrames":false,)"
         R"("matchOriginAsFallback":false,"runAt":"document_idle","world":"MAIN","persistAcrossSessions":true}])"},
        {"scripting.unregisterContentScripts", R"({"ids": ["two"]})", "null"},
        {"scripting.getRegisteredContentScripts", "null",
         R"([{"id":"one","matches":["https:\/\/*.test\/*"],"js":["b.js"],"css":[],"allFrames":false,)"
         R"("matchOriginAsFallback":false,"runAt":"document_idle","world":"MAIN","persistAcrossSessions":true}])"},
    };
    // EXPECT lets the table run on after a mismatch. Since the rows share one object, an early
    // failure can bring later ones with it, so read the first one first.
    for (const auto& c : cases)
        EXPECT_EQ(performed(registrations, c.api, c.argument), c.expected) << c.api << " " << c.argument;
}

TEST(ContentScriptRegistrations, OnlyThoseThatPersistOutliveTheSession) {
    test::TempDir temp;
    auto file = temp.path() / "registered.json";
    {
        // The inner block destroys this object before the next is built, so whatever the next one
        // holds was read from the file.
        ContentScriptRegistrations registrations(file, exists);
        performed(registrations, "scripting.registerContentScripts",
                  R"([{"id": "kept", "matches": ["<all_urls>"], "js": ["a.js"]},
                      {"id": "session", "matches": ["<all_urls>"], "js": ["a.js"], "persistAcrossSessions": false}])");
        // Both scripts are held while the session lasts. Without this check, a "session" script
        // refused at registration would look the same as one dropped on reload.
        ASSERT_EQ(registrations.scripts().size(), 2u);
    }
    ContentScriptRegistrations again(file, exists);
    // ASSERT, because the next check reads element 0.
    ASSERT_EQ(again.scripts().size(), 1u);
    EXPECT_EQ(again.scripts()[0]["id"].asString(), "kept");
    // The entries come out in the manifest's spelling, all_frames and run_at instead of allFrames
    // and runAt, and without the id, matchOriginAsFallback and persistAcrossSessions.
    EXPECT_EQ(
        writeJson(again.manifestEntries()),
        R"([{"matches":["<all_urls>"],"js":["a.js"],"css":[],"all_frames":false,"run_at":"document_idle",)"
        R"("world":"ISOLATED"}])");
    // Unregistering every one empties the file too.
    performed(again, "scripting.unregisterContentScripts", "null");
    // The object that unregistered is still alive here, so the emptied list has to reach the file
    // during the call and can't wait for a destructor.
    EXPECT_TRUE(ContentScriptRegistrations(file, exists).scripts().empty());
    // A damaged file, or one whose scripts went, registers nothing.
    for (const char* text :
         {"{broken", R"([{"id": "x", "matches": ["<all_urls>"], "js": ["gone.js"]}])", "{}"}) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the next line reads it. The three texts are JSON that doesn't parse, a
        // well-formed script whose file the lookup doesn't know, and an object where a list
        // belongs.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        EXPECT_TRUE(ContentScriptRegistrations(file, exists).scripts().empty()) << text;
    }
}

}  // namespace
}  // namespace mirl
