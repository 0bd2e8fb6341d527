#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionTabs.h"

namespace mirl {
namespace {

using test::failureText;

ExtensionTabFacts tab(std::int64_t id, std::int64_t window, std::int64_t index, const char* url,
                      bool active = false, bool pinned = false) {
    ExtensionTabFacts facts;
    facts.id = id;
    facts.windowID = window;
    facts.index = index;
    facts.url = url;
    facts.title = std::string("title ") + std::to_string(id);
    facts.active = active;
    facts.pinned = pinned;
    return facts;
}

std::vector<ExtensionWindowFacts> twoWindows() {
    ExtensionWindowFacts a{
        1,   true, false,
        800, 600,  {tab(10, 1, 0, "https://a.example/x", true, true), tab(11, 1, 1, "https://b.example/")}};
    ExtensionWindowFacts b{
        2,   false, false,
        800, 600,   {tab(20, 2, 0, "https://a.example/y"), tab(21, 2, 1, "http://c.example/", true)}};
    b.tabs[0].loading = true;
    return {a, b};
}

std::string ids(const std::vector<ExtensionTabFacts>& tabs) {
    std::string out;
    for (const auto& facts : tabs) out += (out.empty() ? "" : ",") + std::to_string(facts.id);
    return out;
}

TEST(ExtensionTabs, QueriesSelectTabsInWindowAndTabOrder) {
    InstalledExtension record;
    record.permissions = {"tabs"};
    struct Case {
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"{}", "10,11,20,21"},
        {R"({"active": true})", "10,21"},
        {R"({"active": true, "currentWindow": true})", "21"},
        {R"({"lastFocusedWindow": true})", "10,11"},
        {R"({"currentWindow": false})", "10,11"},
        {R"({"windowId": -2})", "20,21"},
        {R"({"windowId": 1, "index": 1})", "11"},
        {R"({"pinned": true})", "10"},
        {R"({"status": "loading"})", "20"},
        {R"({"url": "https://a.example/*"})", "10,20"},
        {R"({"url": ["*://c.example/*", "https://b.example/*"]})", "11,21"},
        {R"({"title": "title 2*"})", "20,21"},
        {R"({"windowType": "popup"})", ""},
        {R"({"windowId": 9})", ""},
    };
    // The caller's current window is the second.
    for (const auto& c : cases)
        EXPECT_EQ(ids(queryExtensionTabs(twoWindows(), parseJson(c.query), 2, record)), c.expected)
            << c.query;
    EXPECT_THROW(queryExtensionTabs(twoWindows(), parseJson(R"({"url": "nonsense"})"), 2, record),
                 ExtensionCallError);
    EXPECT_THROW(queryExtensionTabs(twoWindows(), parseJson(R"({"active": "yes"})"), 2, record),
                 ExtensionCallError);
    EXPECT_THROW(queryExtensionTabs(twoWindows(), parseJson("[]"), 2, record), ExtensionCallError);
}

TEST(ExtensionTabs, AddressesAndTitlesNeedTheTabsPermissionOrAGrant) {
    InstalledExtension record;
    record.hosts = {"https://a.example/*"};
    // Without "tabs", a grant reveals only the pages it covers, and filters by address match no others.
    EXPECT_EQ(ids(queryExtensionTabs(twoWindows(), parseJson(R"({"url": "*://*/*"})"), 2, record)), "10,20");
    EXPECT_EQ(ids(queryExtensionTabs(twoWindows(), parseJson(R"({"title": "*"})"), 2, record)), "10,20");
    auto covered = describeExtensionTab(twoWindows()[0].tabs[0], record);
    EXPECT_EQ(covered["url"].asString(), "https://a.example/x");
    EXPECT_EQ(covered["title"].asString(), "title 10");
    auto hidden = describeExtensionTab(twoWindows()[0].tabs[1], record);
    EXPECT_FALSE(hidden.contains("url"));
    EXPECT_FALSE(hidden.contains("title"));
    EXPECT_EQ(
        writeJson(hidden),
        R"({"id":11,"windowId":1,"index":1,"active":false,"highlighted":false,"selected":false,"pinned":false,)"
        R"("audible":false,"discarded":false,"autoDiscardable":true,"incognito":false,"status":"complete",)"
        R"("groupId":-1})");
    // Running scripts takes the grant; "tabs" alone reveals but doesn't let in.
    EXPECT_TRUE(mayScriptInPage(record, "https://a.example/x"));
    EXPECT_FALSE(mayScriptInPage(record, "https://b.example/"));
    InstalledExtension tabsOnly;
    tabsOnly.permissions = {"tabs"};
    EXPECT_FALSE(mayScriptInPage(tabsOnly, "https://a.example/x"));
    EXPECT_FALSE(mayScriptInPage(record, std::nullopt));
}

TEST(ExtensionTabs, WindowsListTheirTabsOnlyWhenPopulated) {
    InstalledExtension record;
    auto window = twoWindows()[1];
    auto bare = describeExtensionWindow(window, record, false);
    EXPECT_FALSE(bare.contains("tabs"));
    EXPECT_EQ(bare["left"].asInteger(), 0);
    EXPECT_EQ(bare["width"].asInteger(), 800);
    EXPECT_EQ(describeExtensionWindow(window, record, true)["tabs"].size(), 2u);
}

TEST(ExtensionTabs, NumbersStayWithTheirIds) {
    ExtensionIdentifiers numbers;
    Uuid a = Uuid::make(), b = Uuid::make();
    EXPECT_EQ(numbers.number(a), 1);
    EXPECT_EQ(numbers.number(b), 2);
    EXPECT_EQ(numbers.number(a), 1);
    EXPECT_EQ(numbers.id(2), b);
    EXPECT_FALSE(numbers.id(3));
}

TEST(ExtensionTabs, ANewTabsIndexStaysWithinTheList) {
    struct Case {
        std::optional<std::int64_t> index;
        std::size_t expected;
    };
    const Case cases[] = {{std::nullopt, 3}, {0, 0}, {2, 2}, {9, 3}, {-4, 0}};
    for (const auto& c : cases) EXPECT_EQ(newTabIndex(c.index, 3), c.expected);
}

// A window's update asks for its focus, state and size; its place is checked, but GTK places
// windows itself.
TEST(ExtensionTabs, WindowUpdatesTakeFocusStateAndAFiniteSize) {
    auto update = extensionWindowUpdate(parseJson(
        R"({"focused": true, "state": "maximized", "left": -20, "top": 5, "width": 900.5, "height": 1})"));
    EXPECT_EQ(update.focused, true);
    EXPECT_EQ(update.state, "maximized");
    EXPECT_EQ(update.width, 900.5);
    EXPECT_EQ(update.height, 1);
    auto nothing = extensionWindowUpdate(parseJson("{}"));
    EXPECT_FALSE(nothing.focused || nothing.state || nothing.width || nothing.height);

    struct Case {
        const char* info;
        const char* expected;
    };
    const Case refused[] = {
        // What JSON makes of an infinity or NaN.
        {R"({"width": null})", "invalid window frame"},
        {R"({"left": null})", "invalid window frame"},
        {R"({"top": "5"})", "invalid window frame"},
        {R"({"width": 0.5})", "invalid window frame"},
        {R"({"height": 0})", "invalid window frame"},
        {R"({"height": -3})", "invalid window frame"},
        {R"({"state": "docked"})", "Wrong arguments for windows.update."},
        {R"({"focused": 1})", "Wrong arguments for windows.update."},
        {"[]", "Wrong arguments for windows.update."},
    };
    for (const auto& c : refused)
        EXPECT_EQ(failureText([&] { extensionWindowUpdate(parseJson(c.info)); }), c.expected) << c.info;
}

TEST(ExtensionTabs, InjectionsTakeAFunctionOrFilesForOneTab) {
    auto read = [](const std::string& file) -> std::optional<std::string> {
        if (file == "a.js") return std::string("1 + 1");
        if (file == "s.css") return std::string("p { color: red }");
        return std::nullopt;
    };
    auto function = extensionInjection(
        "scripting.executeScript",
        parseJson(R"({"target": {"tabId": 4}, "func": "(a, b) => a + b", "args": [1, "x"]})"), read);
    EXPECT_EQ(function.tab, 4);
    EXPECT_FALSE(function.mainWorld);
    EXPECT_EQ(function.functionBody, R"(return ((a, b) => a + b)(...[1,"x"]);)");
    auto files = extensionInjection(
        "scripting.executeScript",
        parseJson(R"({"target": {"tabId": 4}, "files": ["a.js"], "world": "MAIN"})"), read);
    EXPECT_TRUE(files.mainWorld);
    EXPECT_EQ(files.scripts, std::vector<std::string>{"1 + 1"});
    auto css = extensionInjection("scripting.insertCSS",
                                  parseJson(R"({"target": {"tabId": 4}, "files": ["s.css"]})"), read);
    ASSERT_TRUE(css.functionBody);
    EXPECT_NE(css.functionBody->find(R"("p { color: red }\n")"), std::string::npos);
    EXPECT_TRUE(function.documentIDs.empty());
    auto documents = extensionInjection(
        "scripting.executeScript",
        parseJson(R"({"target": {"tabId": 4, "documentIds": ["A", "B"], "allFrames": false}, "func": "f"})"),
        read);
    EXPECT_EQ(documents.documentIDs, (std::vector<std::string>{"A", "B"}));
    // Version 2's code string runs as a whole script, in the extension's world.
    auto code = extensionInjection("scripting.executeScript",
                                   parseJson(R"({"target": {"tabId": 4}, "code": "document.title"})"), read);
    EXPECT_EQ(code.scripts, std::vector<std::string>{"document.title"});
    EXPECT_FALSE(code.functionBody);
    EXPECT_FALSE(code.mainWorld);
    // Removing a style takes the one inserted with the same text.
    auto removed = extensionInjection(
        "scripting.removeCSS", parseJson(R"({"target": {"tabId": 4}, "css": "p { color: red }"})"), read);
    ASSERT_TRUE(removed.functionBody);
    EXPECT_NE(removed.functionBody->find(R"("p { color: red }")"), std::string::npos);
    EXPECT_NE(removed.functionBody->find("remove()"), std::string::npos);
    EXPECT_EQ(failureText([&] {
                  extensionInjection("scripting.removeCSS", parseJson(R"({"target": {"tabId": 4}})"), read);
              }),
              "Exactly one of 'css' and 'files' must be specified.");

    struct Case {
        const char* details;
        const char* expected;
    };
    const Case refused[] = {
        {R"({"func": "() => 1"})", "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": "4"}, "func": "() => 1"})", "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4}})", "Exactly one of 'func' and 'files' must be specified."},
        {R"({"target": {"tabId": 4}, "func": "() => 1", "files": ["a.js"]})",
         "Exactly one of 'func' and 'files' must be specified."},
        {R"({"target": {"tabId": 4}, "func": "() => 1", "code": "1"})",
         "Exactly one of 'func' and 'files' must be specified."},
        {R"({"target": {"tabId": 4}, "code": "1", "files": ["a.js"]})",
         "Exactly one of 'func' and 'files' must be specified."},
        {R"({"target": {"tabId": 4}, "files": ["../outside.js"]})", "Could not load file: '../outside.js'."},
        {R"({"target": {"tabId": 4}, "func": "() => 1", "world": "OTHER"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4}, "func": "() => 1", "args": 5})",
         "Wrong arguments for scripting.executeScript."},
        // Documents are named instead of frames.
        {R"({"target": {"tabId": 4, "documentIds": []}, "func": "() => 1"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "documentIds": [""]}, "func": "() => 1"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "documentIds": "A"}, "func": "() => 1"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "documentIds": ["A"], "frameIds": [0]}, "func": "() => 1"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "documentIds": ["A"], "allFrames": true}, "func": "() => 1"})",
         "Wrong arguments for scripting.executeScript."},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(
            failureText([&] { extensionInjection("scripting.executeScript", parseJson(c.details), read); }),
            c.expected)
            << c.details;
    }
}

TEST(ExtensionTabs, InjectionsNameTheirFramesAndWhenToRun) {
    auto read = [](const std::string&) -> std::optional<std::string> { return std::string("1"); };
    auto parsed = [&](const char* details) {
        return extensionInjection("scripting.executeScript", parseJson(details), read);
    };
    auto one = parsed(R"({"target": {"tabId": 4}, "func": "f"})");
    EXPECT_FALSE(one.allFrames);
    EXPECT_TRUE(one.frameIDs.empty());
    EXPECT_EQ(one.runAt, "document_idle");
    auto all =
        parsed(R"({"target": {"tabId": 4, "allFrames": true}, "func": "f", "injectImmediately": true})");
    EXPECT_TRUE(all.allFrames);
    EXPECT_EQ(all.runAt, "document_start");
    auto named =
        parsed(R"({"target": {"tabId": 4, "frameIds": [7, 0, 7], "allFrames": false}, "func": "f"})");
    EXPECT_EQ(named.frameIDs, (std::vector<std::int64_t>{7, 0}));
    EXPECT_FALSE(named.framesBelow);
    // Version 2's frame with all frames: the frame and those under it.
    auto below = extensionInjection(
        "scripting.executeScript",
        parseJson(R"({"target": {"tabId": 4, "frameIds": [7], "allFrames": true}, "code": "1"})"), read,
        true);
    EXPECT_EQ(below.frameIDs, std::vector<std::int64_t>{7});
    EXPECT_TRUE(below.framesBelow);
    EXPECT_FALSE(below.allFrames);
    struct Time {
        const char* details;
        const char* runAt;
    };
    const Time times[] = {
        {R"({"target": {"tabId": 4}, "code": "1", "runAt": "document_start"})", "document_start"},
        {R"({"target": {"tabId": 4}, "code": "1", "runAt": "document_end"})", "document_end"},
        {R"({"target": {"tabId": 4}, "code": "1", "runAt": "document_idle"})", "document_idle"},
        {R"({"target": {"tabId": 4}, "code": "1", "runAt": null})", "document_idle"},
        {R"({"target": {"tabId": 4}, "code": "1", "injectImmediately": false})", "document_idle"},
    };
    for (const auto& c : times) EXPECT_EQ(parsed(c.details).runAt, c.runAt) << c.details;

    struct Case {
        const char* details;
        const char* expected;
    };
    const Case refused[] = {
        {R"({"target": {"tabId": 4, "allFrames": true, "frameIds": [1]}, "func": "f"})",
         "Cannot specify both 'allFrames' and 'frameIds'."},
        {R"({"target": {"tabId": 4, "frameIds": []}, "func": "f"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "frameIds": [-1]}, "func": "f"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "frameIds": ["1"]}, "func": "f"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "frameIds": 1}, "func": "f"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4, "allFrames": "yes"}, "func": "f"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4}, "code": "1", "runAt": "document_later"})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4}, "code": "1", "runAt": 1})",
         "Wrong arguments for scripting.executeScript."},
        {R"({"target": {"tabId": 4}, "func": "f", "injectImmediately": "yes"})",
         "Wrong arguments for scripting.executeScript."},
    };
    for (const auto& c : refused) EXPECT_EQ(failureText([&] { parsed(c.details); }), c.expected) << c.details;
}

TEST(ExtensionTabs, InjectionsReachTheFramesTheyNameWithinTheGrants) {
    InstalledExtension record;
    record.hosts = {"http://127.0.0.1/*", "https://granted.example/*"};
    const std::vector<InjectionFrame> frames = {
        {0, "http://127.0.0.1:8000/top", "http://127.0.0.1:8000", "TOP", 11},
        {12, "https://other.example/x", "https://other.example", "OTHER", 12},
        {13, "https://granted.example/y", "https://granted.example", "GRANTED", 13},
        // Made by the page: its origin decides.
        {14, "about:blank", "http://127.0.0.1:8000", "BLANK", 14},
        {15, "data:text/html,x", "null", "DATA", 15},
    };
    // The ids of the frames an injection with `target` reaches, or its error.
    auto reached = [](const InstalledExtension& record, const std::string& target,
                      const std::vector<InjectionFrame>& frames, bool version2 = false) {
        std::string out;
        try {
            auto injection = extensionInjection(
                "scripting.executeScript", parseJson(R"({"func": "f", "target": )" + target + "}"),
                [](const std::string&) { return std::nullopt; }, version2);
            for (const auto& frame : injectionFrames(record, injection, frames))
                out += (out.empty() ? "" : ",") + std::to_string(frame.frameID);
        } catch (const ExtensionCallError& error) {
            out = std::string("error: ") + error.what();
        }
        return out;
    };
    struct Case {
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"tabId": 3})", "0"},
        {R"({"tabId": 3, "allFrames": true})", "0,13,14"},
        {R"({"tabId": 3, "frameIds": [13, 0]})", "13,0"},
        {R"({"tabId": 3, "frameIds": [14]})", "14"},
        {R"({"tabId": 3, "documentIds": ["GRANTED", "TOP"]})", "13,0"},
        {R"({"tabId": 3, "frameIds": [99]})", "error: No frame with id 99 in tab 3."},
        {R"({"tabId": 3, "frameIds": [13, 12]})",
         "error: Cannot access contents of url \"https://other.example/x\". Extension manifest must request "
         "permission to access this host."},
        {R"({"tabId": 3, "frameIds": [15]})",
         "error: Cannot access contents of url \"data:text/html,x\". Extension manifest must request "
         "permission to access this host."},
        {R"({"tabId": 3, "documentIds": ["GONE"]})", "error: No document with id GONE in tab with id 3."},
    };
    for (const auto& c : cases) EXPECT_EQ(reached(record, c.target, frames), c.expected) << c.target;
    // Version 2 names a frame with all frames: that frame and every frame under it it may reach.
    // (A case's target may end with more of the details.)
    std::vector<InjectionFrame> nested = frames;
    nested[1].parentFrameID = 0;
    nested[2].parentFrameID = 12;
    nested[3].parentFrameID = 13;
    nested[4].parentFrameID = 13;
    // Version 2 leaves about:blank and about:srcdoc frames out unless it asks for them.
    const std::string about = R"(, "matchAboutBlank": true)";
    const Case below[] = {
        {R"({"tabId": 3, "frameIds": [12], "allFrames": true})",
         "error: Cannot access contents of url \"https://other.example/x\". Extension manifest must request "
         "permission to access this host."},
        {R"({"tabId": 3, "frameIds": [13], "allFrames": true})", "13"},
        {R"({"tabId": 3, "frameIds": [0], "allFrames": true})", "0,13"},
        {R"({"tabId": 3, "allFrames": true})", "0,13"},
        {R"({"tabId": 3, "frameIds": [14], "allFrames": true})",
         "error: Cannot access contents of url \"about:blank\". Extension manifest must request permission "
         "to access this host."},
        {R"({"tabId": 3, "frameIds": [13], "allFrames": true}, "matchAboutBlank": true)", "13,14"},
        {R"({"tabId": 3, "frameIds": [14], "allFrames": true}, "matchAboutBlank": true)", "14"},
        {R"({"tabId": 3, "frameIds": [0], "allFrames": true}, "matchAboutBlank": true)", "0,13,14"},
        {R"({"tabId": 3, "frameIds": [14, 13], "allFrames": true}, "matchAboutBlank": true)", "14,13"},
    };
    for (const auto& c : below) EXPECT_EQ(reached(record, c.target, nested, true), c.expected) << c.target;
    EXPECT_EQ(reached(record, R"({"tabId": 3}, "matchAboutBlank": 1)", nested, true),
              "error: Wrong arguments for scripting.executeScript.");
    // Version 3 takes the frames named or all frames, not both.
    EXPECT_EQ(reached(record, R"({"tabId": 3, "frameIds": [13], "allFrames": true})", nested),
              "error: Cannot specify both 'allFrames' and 'frameIds'.");
    // A page none of whose frames it may reach.
    InstalledExtension stranger;
    stranger.hosts = {"https://elsewhere.example/*"};
    const std::string noAccess =
        "Cannot access contents of the page. Extension manifest must request permission to access the "
        "respective host.";
    for (const char* target : {R"({"tabId": 3})", R"({"tabId": 3, "allFrames": true})"})
        EXPECT_EQ(reached(stranger, target, frames), "error: " + noAccess) << target;
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

// `tabs.onUpdated` names what changed since the last report: a load's start and end, an address
// or title only for an extension that may know them, a pin; nothing when nothing it sees changed.
TEST(ExtensionTabChanges, NameWhatChangedAsTheExtensionMaySeeIt) {
    InstalledExtension withTabs;
    withTabs.permissions = {"tabs"};
    InstalledExtension granted;
    granted.hosts = {"https://a.example/*"};
    InstalledExtension blind;

    auto facts = [](bool loading, const char* url, const char* title, bool pinned = false) {
        ExtensionTabFacts made;
        made.id = 3;
        made.loading = loading;
        made.url = url;
        made.title = title;
        made.pinned = pinned;
        return made;
    };
    struct Case {
        const char* name;
        std::optional<ExtensionTabFacts> before;
        ExtensionTabFacts now;
        const InstalledExtension* record;
        const char* changes;
    };
    const Case cases[] = {
        {"first report", std::nullopt, facts(true, "https://a.example/", ""), &withTabs,
         R"({"status":"loading","url":"https:\/\/a.example\/","title":""})"},
        {"load starts", facts(false, "https://a.example/", "a"), facts(true, "https://a.example/", "a"),
         &withTabs, R"({"status":"loading"})"},
        {"load ends with a title", facts(true, "https://a.example/", ""),
         facts(false, "https://a.example/", "a"), &withTabs, R"({"status":"complete","title":"a"})"},
        {"new address", facts(true, "https://a.example/", "a"), facts(true, "https://b.example/", "a"),
         &withTabs, R"({"url":"https:\/\/b.example\/"})"},
        {"granted site", facts(true, "https://a.example/", ""), facts(false, "https://a.example/", "a"),
         &granted, R"({"status":"complete","title":"a"})"},
        {"ungranted site", facts(true, "https://b.example/", ""), facts(false, "https://b.example/", "b"),
         &granted, R"({"status":"complete"})"},
        {"no grant: the title is not news", facts(false, "https://a.example/", ""),
         facts(false, "https://a.example/", "a"), &blind, "{}"},
        {"unchanged", facts(false, "https://a.example/", "a"), facts(false, "https://a.example/", "a"),
         &withTabs, "{}"},
        {"pinned", facts(false, "https://a.example/", "a"), facts(false, "https://a.example/", "a", true),
         &blind, R"({"pinned":true})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeJson(extensionTabChanges(c.before, c.now, *c.record)), c.changes) << c.name;
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

// A style goes beside the page's own style sheets, as the user's where the call says so; a frame
// is named for it by scheme, host and path, the parts of an address the engine's patterns hold.
TEST(ExtensionInjection, StylesNameTheirOriginAndTheFramesPattern) {
    auto read = [](const std::string&) -> std::optional<std::string> { return "p { color: red }"; };
    const struct {
        const char* api;
        const char* details;
        bool version2;
        bool removal;
        bool user;
    } cases[] = {
        {"scripting.insertCSS", R"({"target": {"tabId": 4}, "css": "a {}"})", false, false, false},
        {"scripting.insertCSS", R"({"target": {"tabId": 4}, "css": "a {}", "origin": "USER"})", false, false,
         true},
        {"scripting.insertCSS", R"({"target": {"tabId": 4}, "css": "a {}", "origin": "AUTHOR"})", false,
         false, false},
        {"scripting.removeCSS", R"({"target": {"tabId": 4}, "css": "a {}", "origin": "USER"})", false, true,
         true},
        {"scripting.insertCSS", R"({"target": {"tabId": 4}, "css": "a {}", "cssOrigin": "user"})", true,
         false, true},
        {"scripting.removeCSS", R"({"target": {"tabId": 4}, "css": "a {}", "cssOrigin": "author"})", true,
         true, false},
    };
    for (const auto& c : cases) {
        auto made = extensionInjection(c.api, parseJson(c.details), read, c.version2);
        ASSERT_TRUE(made.style) << c.details;
        EXPECT_EQ(made.style->css, "a {}");
        EXPECT_EQ(made.style->removal, c.removal) << c.details;
        EXPECT_EQ(made.style->userOrigin, c.user) << c.details;
    }
    auto files = extensionInjection("scripting.insertCSS",
                                    parseJson(R"({"target": {"tabId": 4}, "files": ["s.css"]})"), read);
    ASSERT_TRUE(files.style);
    EXPECT_EQ(files.style->css, "p { color: red }\n");
    EXPECT_FALSE(extensionInjection("scripting.executeScript",
                                    parseJson(R"({"target": {"tabId": 4}, "func": "f"})"), read)
                     .style);
    for (const char* wrong : {R"({"target": {"tabId": 4}, "css": "a {}", "origin": "user"})",
                              R"({"target": {"tabId": 4}, "css": "a {}", "origin": 1})",
                              R"({"target": {"tabId": 4}, "css": "a {}", "cssOrigin": "page"})"})
        EXPECT_EQ(failureText([&] { extensionInjection("scripting.insertCSS", parseJson(wrong), read); }),
                  "Wrong arguments for scripting.insertCSS.")
            << wrong;

    const struct {
        const char* url;
        std::optional<std::string> pattern;
    } frames[] = {
        {"https://a.example/page", "https://a.example/page"},
        {"http://127.0.0.1:8080/page?x=1#top", "http://127.0.0.1/page"},
        {"HTTPS://A.example", "https://a.example/"},
        {"http://[::1]:99/p%20q", "http://[::1]/p%20q"},
        {"http://user:secret@a.example/p", "http://a.example/p"},
        {"file:///home/u/page.html", "file:///home/u/page.html"},
        {"about:blank", std::nullopt},
        {"about:srcdoc", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"blob:https://a.example/1f3", std::nullopt},
        {"ftp://a.example/f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : frames) {
        InjectionFrame frame;
        frame.url = f.url;
        EXPECT_EQ(insertedStylePattern(frame), f.pattern) << f.url;
    }
}

}  // namespace
}  // namespace mirl
