/*
 * Drives UserScriptHost from both of its sides: the extension's calls through handleMethod, which
 * keep scripts and worlds in a store, and the messages of pages, which travel to a background port
 * and back. Between them stand the conditions and plans that decide where a stored script runs.
 * The first fixture supplies the folder, the hand-moved clock and records of what the host
 * reported; the second adds a host with a messaging world and a frame in it. Page messages enter
 * by handlePageMessage and come out in sent once a port is attached, while portMessage brings the
 * background's replies and port traffic back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/extensions/PackageError.h"
#include "core/extensions/UserScriptHost.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using namespace UserScriptConditions;

// A call that throws nothing gives "(passed)", so comparing with a refusal's text also fails when
// there was no refusal. Exceptions outside std::exception go through to the test framework.
std::string refusalOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(passed)";
}

// The extra text is pasted just before the closing brace, so it has to begin with a comma. Without
// it the script has no world, run time or frame setting and takes the host's defaults.
JsonValue script(const std::string& id, const std::string& extra = "") {
    return parseJson(R"({"id": ")" + id + R"(", "matches": ["https://*/*"], "js": [{"code": "run();"}])" +
                     extra + "}");
}

JsonValue scripts(std::initializer_list<JsonValue> list) {
    return JsonValue::object({{"scripts", JsonValue::array(std::vector<JsonValue>(list))}});
}

std::vector<std::string> ids(const JsonValue& list) {
    std::vector<std::string> out;
    for (const auto& item : list.asArray()) out.push_back(item["id"].asString());
    return out;
}

// The host's callbacks write to these members, so a host must not outlive its fixture. The clock
// is declared before the queue that is built on it.
struct UserScriptHostFixture : ::testing::Test {
    // Script files named by a registration are looked up in this folder, as the test with a.js
    // shows.
    UserScriptHostFixture() { fs::create_directories(temp / "runtime"); }
    // Each call gives a new host on the same folder and record, so a second one reads what the
    // first one saved. The permissions are the extension's own list; a list without "userScripts"
    // makes a host that refuses its methods.
    std::unique_ptr<UserScriptHost> make(std::vector<std::string> permissions = {"userScripts"}) {
        auto made = std::make_unique<UserScriptHost>(recordID, "abc", "webkit-extension://abc/", permissions,
                                                     temp.path(), nullptr, queue);
        made->changed = [this] { ++changes; };
        // Each delivery becomes one line of view, operation, port and message, such as view1
        // portMessage q "hello". The port is the page's own ID for it, not the longer key the
        // background uses.
        made->deliver = [this](const UserScriptFrame& frame, const std::string& operation,
                               const std::string& port, const JsonValue& message) {
            delivered.push_back(frame.view + " " + operation + " " + port + " " + writeJson(message));
        };
        return made;
    }
    test::TempDir temp;
    test::ManualClock clock;
    // Time-outs run only when a test advances this queue, so none of them waits in real time.
    test::ManualMainQueue queue{clock};
    Uuid recordID = Uuid::make();
    int changes = 0;
    std::vector<std::string> delivered;
    std::vector<JsonValue> sent;
};

TEST_F(UserScriptHostFixture, RegistersUpdatesAndUnregistersAllOrNothing) {
    auto host = make();
    EXPECT_TRUE(host->handleMethod("register", scripts({script("a"), script("b"), script("c")})).isNull());
    // Three scripts in one request are one change, because the callback follows the request and
    // not the script.
    EXPECT_EQ(changes, 1);
    // Two entries of one request with one id register neither.
    EXPECT_EQ(refusalOf([&] {
                  host->handleMethod("register", scripts({script("d"), script("d")}));
              }),
              "Duplicate or missing user script ID.");
    // The new "e" comes before the taken "a", yet the list read further down holds just a, b and
    // c: the whole request is checked before anything is kept.
    EXPECT_EQ(refusalOf([&] {
                  host->handleMethod("register", scripts({script("e"), script("a")}));
              }),
              "User script already registered: a");
    EXPECT_EQ(refusalOf([&] { host->handleMethod("update", scripts({script("zzz")})); }),
              "Unknown user script: zzz");
    // An update of one setting keeps the others and the script's place.
    host->handleMethod("update", scripts({parseJson(R"({"id": "b", "runAt": "document_start"})")}));
    // No ids in the arguments means all scripts, here and in unregister.
    auto stored = host->handleMethod("getScripts", JsonValue::object());
    EXPECT_EQ(ids(stored), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stored[1]["runAt"].asString(), "document_start");
    EXPECT_EQ(stored[1]["matches"][0].asString(), "https://*/*");
    // An ID that isn't registered is passed over when reading, whereas update refuses it.
    EXPECT_EQ(ids(host->handleMethod("getScripts", parseJson(R"({"ids": ["c", "x"]})"))),
              (std::vector<std::string>{"c"}));
    // An id that matches nothing still saves and answers null.
    int before = changes;
    EXPECT_TRUE(host->handleMethod("unregister", parseJson(R"({"ids": ["nothing"]})")).isNull());
    EXPECT_EQ(changes, before + 1);
    host->handleMethod("unregister", parseJson(R"({"ids": ["a"]})"));
    EXPECT_EQ(ids(host->handleMethod("getScripts", JsonValue::object())),
              (std::vector<std::string>{"b", "c"}));
    // What was stored comes back with a new host.
    auto again = make();
    EXPECT_EQ(ids(again->handleMethod("getScripts", JsonValue::object())),
              (std::vector<std::string>{"b", "c"}));
    // With no ids given, unregister empties the store.
    host->handleMethod("unregister", JsonValue::object());
    EXPECT_EQ(host->handleMethod("getScripts", JsonValue::object()).size(), 0u);
}

TEST_F(UserScriptHostFixture, RefusesBadRequestsWithTheirTexts) {
    auto host = make();
    std::vector<JsonValue> many;
    // A list this long is turned away with the same text as an empty one.
    for (int i = 0; i < 1001; ++i) many.push_back(script("s" + std::to_string(i)));
    struct Case {
        std::string method;
        JsonValue arguments;
        std::string text;
    };
    // The checks go from the outside in: first the list and that its entries are objects, then the
    // ID, then the rest of the script. So {"id": 4} fails as a missing ID, while {"id": "x"} gets
    // past that step and fails for want of matches and sources.
    const Case cases[] = {
        {"register", JsonValue::object({{"scripts", JsonValue::array(many)}}),
         "Expected a nonempty list of user scripts."},
        {"register", parseJson(R"({"scripts": []})"), "Expected a nonempty list of user scripts."},
        {"register", parseJson(R"({"scripts": [1]})"), "Expected a nonempty list of user scripts."},
        {"update", JsonValue::object(), "Expected a nonempty list of user scripts."},
        {"register", parseJson(R"({"scripts": [{}]})"), "Duplicate or missing user script ID."},
        {"register", parseJson(R"({"scripts": [{"id": 4}]})"), "Duplicate or missing user script ID."},
        {"register", parseJson(R"({"scripts": [{"id": "x"}]})"),
         "Invalid user script ID, matches, or JavaScript sources."},
        {"getScripts", parseJson(R"({"ids": "a"})"), "Invalid user script IDs."},
        {"unregister", parseJson(R"({"ids": [1]})"), "Invalid user script IDs."},
        {"configureWorld", parseJson(R"({"messaging": "yes"})"), "Invalid messaging setting."},
        {"resetWorldConfiguration", parseJson(R"({"worldId": "_private"})"), "Invalid user script world ID."},
        {"execute", JsonValue::object(), "Unsupported userScripts method: execute"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf([&] { host->handleMethod(c.method, c.arguments); }), c.text) << c.method;
    // A refusal comes before any save: the callback is not called and the store's file isn't even
    // created.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(fs::exists(temp / "userscripts.json"));
    // Any arguments at all for the world configurations.
    EXPECT_EQ(host->handleMethod("getWorldConfigurations", JsonValue(3)).size(), 0u);

    // The permission is looked at before the method's arguments, and a stopped host answers just
    // as one that never had the permission.
    auto without = make({"storage"});
    EXPECT_EQ(refusalOf([&] { without->handleMethod("getScripts", JsonValue::object()); }),
              "userScripts permission was not granted.");
    host->stop();
    EXPECT_EQ(refusalOf([&] { host->handleMethod("getScripts", JsonValue::object()); }),
              "userScripts permission was not granted.");
}

TEST_F(UserScriptHostFixture, AFailedSaveChangesNothing) {
    auto host = make();
    host->handleMethod("register", scripts({script("a")}));
    // A folder where the store would be replaced makes the write fail.
    fs::remove(temp / "userscripts.json");
    fs::create_directories(temp / "userscripts.json" / "taken");
    // The text comes from the failed write and may differ by system, so any refusal will do.
    EXPECT_NE(refusalOf([&] { host->handleMethod("register", scripts({script("b")})); }), "(passed)");
    // The script that couldn't be saved isn't kept in memory either, so what the host answers
    // agrees with what was last saved. The one change counted is the first registration's.
    EXPECT_EQ(ids(host->handleMethod("getScripts", JsonValue::object())), (std::vector<std::string>{"a"}));
    EXPECT_EQ(changes, 1);
}

TEST_F(UserScriptHostFixture, ConfiguringAWorldMovesItToTheEndAndResetRemovesIt) {
    auto host = make();
    host->handleMethod("configureWorld", parseJson(R"({"worldId": "one", "messaging": true})"));
    host->handleMethod("configureWorld", parseJson(R"({"worldId": "two"})"));
    // Only the csp is given here, and messaging stays true from the first call, as the stored form
    // below shows. Configuring "one" again also puts it behind "two".
    host->handleMethod("configureWorld",
                       parseJson(R"({"worldId": "one", "csp": "script-src 'self' 'unsafe-inline' *"})"));
    auto worlds = host->handleMethod("getWorldConfigurations", JsonValue::object());
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_EQ(writeJson(worlds[1]),
              R"({"worldId":"one","messaging":true,"csp":"script-src 'self' 'unsafe-inline' *"})");
    // Messaging is asked for by the engine's name of the world, not by the ID the extension uses,
    // so the ID goes through worldName first. A world without the setting, or without any
    // configuration, may not send messages.
    EXPECT_TRUE(host->allowsMessaging(host->worldName("one")));
    EXPECT_FALSE(host->allowsMessaging(host->worldName("two")));
    EXPECT_FALSE(host->allowsMessaging(host->worldName("")));
    host->handleMethod("resetWorldConfiguration", parseJson(R"({"worldId": "one"})"));
    EXPECT_EQ(host->handleMethod("getWorldConfigurations", JsonValue::object()).size(), 1u);
    // The right to send messages goes with the configuration.
    EXPECT_FALSE(host->allowsMessaging(host->worldName("one")));
}

TEST(UserScriptConditionsTest, PatternsBecomeTestsOfTheAddress) {
    struct Case {
        std::string pattern;
        std::string condition;
    };
    const Case cases[] = {
        {"<all_urls>", "/^(https?|file|ftp):$/.test(location.protocol)"},
        {"*://*/*",
         R"((/^https?:$/.test(location.protocol) && true && new RegExp("^\/.*$").test(location.pathname + location.search)))"},
        {"file:///home/*",
         R"((location.protocol === "file:" && true && new RegExp("^\/home\/.*$").test(location.pathname + location.search)))"},
        {"HTTPS://*.Example.com/a.b?*",
         R"((location.protocol === "https:" && (location.hostname === "example.com" || location.hostname.endsWith(".example.com")) && new RegExp("^\/a\\.b\\?.*$").test(location.pathname + location.search)))"},
        {"https://example.com", "false"},
        {"example.com/*", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(patternCondition(c.pattern), c.condition) << c.pattern;
    // An empty list matches nothing, which is what keeps a script without grants from running.
    EXPECT_EQ(patternsCondition({}), "(false)");
    // In a glob, unlike a match pattern, the question mark stands for any one character: "/?x*"
    // becomes a slash, one free character, x and the rest. It is tested against the whole address.
    EXPECT_EQ(globCondition("https://a.test/?x*"),
              R"(new RegExp("^https:\/\/a\\.test\/.x.*$").test(location.href))");
    // The slash is escaped so that the literal can't close a script element it is placed in.
    EXPECT_EQ(jsonLiteral(JsonValue("</script>")), R"("<\/script>")");
}

TEST(UserScriptConditionsTest, AScriptIsGuardedByItsGrantsMatchesExclusionsAndGlobs) {
    std::string all = "(/^(https?|file|ftp):$/.test(location.protocol))";
    // The first half is from the grants and the second from the script's matches; both have to
    // hold, even where they are the same.
    EXPECT_EQ(scriptCondition(parseJson(R"({"matches": ["<all_urls>"]})"), {"<all_urls>"}),
              all + " && " + all);
    auto registration = parseJson(R"({"matches": ["<all_urls>"], "excludeMatches": ["https://a.test/*"],
        "includeGlobs": ["*x*"], "excludeGlobs": ["*y*"]})");
    // With no grants the condition starts with "(false)" and can't hold, whatever the script asks
    // for. The globs narrow the matches further, and exclusions are negated as a group.
    EXPECT_EQ(scriptCondition(registration, {}),
              "(false) && " + all + " && !" + patternsCondition({"https://a.test/*"}) + " && (" +
                  globCondition("*x*") + ") && !(" + globCondition("*y*") + ")");
}

TEST_F(UserScriptHostFixture, PlansTheEngineScriptsForTheGrants) {
    auto host = make();
    host->handleMethod("configureWorld", parseJson(R"({"worldId": "talk", "messaging": true})"));
    // Four scripts and one runtime make the five plans below, in registration order: runtime, one,
    // two, page, quiet. Only "one" and "two" share the world that has messaging.
    host->handleMethod(
        "register",
        scripts(
            {script(
                 "one",
                 R"(, "worldId": "talk", "runAt": "document_start", "excludeMatches": ["https://no.test/*"])"),
             script("two", R"(, "worldId": "talk", "allFrames": true)"),
             script("page", R"(, "world": "MAIN")"), script("quiet")}));
    // Without a grant nothing reaches any page.
    EXPECT_TRUE(host->plans({}, {}).empty());
    // The first list is what the extension is granted, the second what it is denied.
    auto plans = host->plans({"https://example.com/*"}, {"https://example.com/private/*"});
    ASSERT_EQ(plans.size(), 5u);
    // The world's runtime comes once, before its first script, in all frames at document start.
    EXPECT_EQ(plans[0].world, host->worldName("talk"));
    EXPECT_NE(plans[0].source.find("__mirlUserScriptRuntime"), std::string::npos);
    EXPECT_NE(plans[0].source.find(R"("baseURL":"webkit-extension:\/\/abc\/")"), std::string::npos);
    EXPECT_TRUE(plans[0].documentStart);
    EXPECT_TRUE(plans[0].allFrames);
    // The code stands on lines of its own inside the braces, so a line comment at its end can't
    // swallow the closing brace.
    EXPECT_NE(plans[1].source.find("\nrun();\n\n}"), std::string::npos);
    EXPECT_TRUE(plans[1].source.starts_with("if (" + patternsCondition({"https://example.com/*"}) + " && "));
    EXPECT_TRUE(plans[1].documentStart);
    EXPECT_FALSE(plans[1].allFrames);
    EXPECT_EQ(plans[1].allowList, (std::vector<std::string>{"https://example.com/*"}));
    EXPECT_EQ(plans[1].blockList,
              (std::vector<std::string>{"https://no.test/*", "https://example.com/private/*"}));
    // This is script "two", directly after "one": the world's runtime isn't repeated. With no
    // runAt given it doesn't run at document start.
    EXPECT_FALSE(plans[2].documentStart);
    EXPECT_TRUE(plans[2].allFrames);
    // A MAIN script runs in the page's world with neither runtime nor messaging.
    EXPECT_EQ(plans[3].world, "");
    // The default world has no configuration, so no runtime.
    EXPECT_EQ(plans[4].world, host->worldName(""));
    // The default world's ID is empty, so its name ends with the dot after the host's generation.
    EXPECT_TRUE(host->worldName("").ends_with("." + host->generation.toString() + "."));
    // The page's world isn't among the host's own worlds, and "talk" is listed once though two
    // scripts use it.
    EXPECT_EQ(host->worldNames(), (std::vector<std::string>{host->worldName("talk"), host->worldName("")}));
}

TEST_F(UserScriptHostFixture, AScriptWhoseFileWentIsLeftOutAlone) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the host is made.
    std::ofstream(temp / "runtime" / "a.js") << "a()";
    auto host = make();
    host->handleMethod(
        "register",
        scripts({parseJson(R"({"id": "f", "matches": ["https://*/*"], "js": [{"file": "a.js"}]})"),
                 script("c")}));
    // The file goes after the registration was accepted, so it is the planning that meets the
    // missing file. Script "c" must still be planned.
    fs::remove(temp / "runtime" / "a.js");
    auto plans = host->plans({"https://*/*"}, {});
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_NE(plans[0].source.find("run();"), std::string::npos);
}

// Adds a host whose world "talk" may send messages and a frame the host accepts. Tests change one
// fact of a copy of the frame to see what each is needed for. The host is a member of this struct,
// so it is destroyed before the queue and the records of the base.
struct UserScriptMessagesFixture : UserScriptHostFixture {
    UserScriptMessagesFixture() {
        host = make();
        host->handleMethod("configureWorld", parseJson(R"({"worldId": "talk", "messaging": true})"));
        frame.view = "view1";
        // The name has to be asked of this very host, because it contains the host's generation.
        frame.world = host->worldName("talk");
        // Deliberately not zero: the sender reported for a main frame has frameId 0 whatever the
        // number here.
        frame.frameID = 9;
        frame.mainFrame = true;
        frame.url = "https://example.com/page";
        frame.tab = 3;
        frame.attached = true;
        frame.reachable = true;
    }
    // A step of its own, so that a test can first see what the host does while no background is
    // connected.
    void connectPort() {
        host->attachPort([this](const JsonValue& message) { sent.push_back(message); });
    }
    // The answer's text: the value as JSON, or "error: " and its text.
    std::string post(const std::string& body, const UserScriptFrame* from = nullptr) {
        // Stays as it is when the host hasn't called back by the time handlePageMessage returns,
        // which is how a request still waiting for its reply is told from an answered one.
        std::string out = "(unanswered)";
        host->handlePageMessage(from ? *from : frame, parseJson(body),
                                [&out](bool succeeded, const JsonValue& value) {
                                    out = succeeded ? writeJson(value) : "error: " + value.asString();
                                });
        return out;
    }
    std::unique_ptr<UserScriptHost> host;
    UserScriptFrame frame;
};

TEST_F(UserScriptMessagesFixture, RefusesDocumentsItCannotVouchFor) {
    connectPort();
    auto other = [&](auto change) {
        UserScriptFrame changed = frame;
        change(changed);
        return changed;
    };
    // Each copy differs from the accepted frame in one fact: attachment, reachability, an address
    // that is no ordinary page, or a world. The default world is refused because it has no
    // messaging, the last one because it is no user script world of this host.
    const UserScriptFrame refused[] = {
        other([](UserScriptFrame& f) { f.attached = false; }),
        other([](UserScriptFrame& f) { f.reachable = false; }),
        other([](UserScriptFrame& f) { f.url = "data:text/html,x"; }),
        other([](UserScriptFrame& f) { f.url = "about:blank"; }),
        other([&](UserScriptFrame& f) { f.world = host->worldName(""); }),
        other([](UserScriptFrame& f) { f.world = "mirl-extension-abc"; }),
    };
    for (const auto& from : refused)
        EXPECT_EQ(post(R"({"operation": "sendMessage", "documentID": "d"})", &from),
                  "error: User script access denied.")
            << from.url << " " << from.world;
    // The operation and the document's ID are both required, and leaving one out is refused just
    // like a bad frame.
    EXPECT_EQ(post(R"({"operation": "sendMessage"})"), "error: User script access denied.");
    EXPECT_EQ(post(R"({"documentID": "d"})"), "error: User script access denied.");
    // The ID may have 128 characters: 129 are refused, and 128 pass in the next call. Closing a
    // document the host never saw is no error and answers null.
    EXPECT_EQ(post(R"({"operation": "sendMessage", "documentID": ")" + std::string(129, 'a') + R"("})"),
              "error: User script access denied.");
    EXPECT_EQ(post(R"({"operation": "closeDocument", "documentID": ")" + std::string(128, 'a') + R"("})"),
              "null");
    // The size of the message is bounded too, and two million characters are over it.
    EXPECT_EQ(post(R"({"operation": "sendMessage", "documentID": "d", "message": ")" +
                   std::string(2'000'000, 'x') + R"("})"),
              "error: User script access denied.");
    // Here the frame and the ID have passed, so the text tells of the operation instead of denying
    // access.
    EXPECT_EQ(post(R"({"operation": "other", "documentID": "d"})"), "error: Unsupported userscript message.");
    // A port was attached all along, so this shows that none of the refused messages got as far as
    // the background.
    EXPECT_TRUE(sent.empty());
}

TEST_F(UserScriptMessagesFixture, AMessageReachesTheBackgroundWithTheReportedSenderAndGetsItsReply) {
    // With no background port the request fails at once instead of waiting for one.
    EXPECT_EQ(post(R"({"operation": "sendMessage", "documentID": "d", "message": 1})"),
              "error: The user script manager is unavailable.");
    connectPort();
    std::string answer = post(R"({"operation": "sendMessage", "documentID": "d", "message": {"hi": 1}})");
    EXPECT_EQ(answer, "(unanswered)");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["operation"].asString(), "sendMessage");
    EXPECT_EQ(writeJson(sent[0]["message"]), R"({"hi":1})");
    // The sender is built from the frame the browser reports, not from anything in the page's
    // message. The id is the extension's, and the frame number 9 has become 0 for the main frame.
    EXPECT_EQ(writeJson(sent[0]["sender"]),
              R"({"frameId":0,"url":"https:\/\/example.com\/page","id":"abc","tab":{"id":3}})");
    // A reply that matches nothing is ignored; the right one answers.
    host->portMessage(parseJson(R"({"requestID": "other", "value": 5})"));
    host->handlePageMessage(frame, parseJson(R"({"operation": "sendMessage", "documentID": "d"})"),
                            [&](bool succeeded, const JsonValue& value) {
                                answer = (succeeded ? "" : "error: ") + writeJson(value);
                            });
    // Replies are matched by the ID the host gave the request, not by their order: the second
    // request is answered while the first still waits.
    host->portMessage(JsonValue::object({{"requestID", sent[1]["requestID"]}, {"value", "pong"}}));
    EXPECT_EQ(answer, R"("pong")");
    host->portMessage(JsonValue::object({{"requestID", sent[0]["requestID"]}, {"error", "listener failed"}}));
    EXPECT_EQ(host->pendingCount(), 0u);
}

TEST_F(UserScriptMessagesFixture, RequestsTimeOutAndAreBounded) {
    connectPort();
    std::vector<std::string> answers;
    auto ask = [&] {
        host->handlePageMessage(frame, parseJson(R"({"operation": "sendMessage", "documentID": "d"})"),
                                [&](bool, const JsonValue& value) { answers.push_back(writeJson(value)); });
    };
    // The port never replies, so the requests pile up to the limit without an answer.
    for (std::size_t i = 0; i < UserScriptHost::mostPending; ++i) ask();
    EXPECT_TRUE(answers.empty());
    // One above the limit is answered at once, with the same text as when there is no port, and
    // those already waiting are left alone.
    ask();
    EXPECT_EQ(answers, (std::vector<std::string>{R"("The user script manager is unavailable.")"}));
    // All requests were made at the same moment, so they expire together: none at 29 seconds, and
    // at 29 + 1 = 30 all of them, which with the one refused earlier makes 1 + mostPending
    // answers.
    queue.advance(std::chrono::seconds(29));
    EXPECT_EQ(answers.size(), 1u);
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(answers.size(), 1u + UserScriptHost::mostPending);
    EXPECT_EQ(answers.back(), R"("User script message timed out.")");
    // A reply after its time-out finds nothing waiting.
    host->portMessage(JsonValue::object({{"requestID", sent[0]["requestID"]}, {"value", 1}}));
    // The count is unchanged, so a request is answered once and a late reply can't answer it
    // again.
    EXPECT_EQ(answers.size(), 1u + UserScriptHost::mostPending);
}

TEST_F(UserScriptMessagesFixture, PortsCarryMessagesBothWaysUntilEitherSideCloses) {
    // Without a port a known document's ports still open and close.
    EXPECT_EQ(post(R"({"operation": "connect", "documentID": "d", "portID": "p"})"),
              "error: Invalid userscript port.");
    // The empty-handed connection is kept: port "p" is the one still counted, and then closed, at
    // the end of the test.
    EXPECT_EQ(post(R"({"operation": "connect", "documentID": "d", "portID": "p", "name": "n"})"), "null");
    connectPort();
    EXPECT_EQ(post(R"({"operation": "connect", "documentID": "d", "portID": "q", "name": "n"})"), "null");
    // Pages choose their own port IDs, so the background knows a port by view, world, document and
    // ID joined with dots. The same "q" in another view or document is thus a different port.
    std::string key = "view1." + frame.world + ".d.q";
    // Port "p" was opened before the background was attached and isn't announced to it afterwards.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["operation"].asString(), "connect");
    EXPECT_EQ(sent[0]["portID"].asString(), key);
    EXPECT_EQ(sent[0]["name"].asString(), "n");
    EXPECT_EQ(sent[0]["sender"]["tab"]["id"].asInteger(), 3);
    EXPECT_EQ(post(R"({"operation": "postMessage", "documentID": "d", "portID": "q", "message": 7})"),
              "null");
    EXPECT_EQ(writeJson(sent[1]["message"]), "7");
    EXPECT_EQ(post(R"({"operation": "postMessage", "documentID": "d", "portID": "zz"})"),
              "error: Unknown userscript port.");
    // Another view's document of the same id reaches none of these ports.
    UserScriptFrame elsewhere = frame;
    // The view comes from the browser's report, so a page can't reach another view's port by
    // repeating its document ID.
    elsewhere.view = "view2";
    EXPECT_EQ(post(R"({"operation": "postMessage", "documentID": "d", "portID": "q"})", &elsewhere),
              "error: Unknown userscript port.");
    host->portMessage(
        JsonValue::object({{"portID", key}, {"operation", "portMessage"}, {"message", "hello"}}));
    // A disconnect from the background closes the page's port as well; "q" goes and only "p" is
    // left. It is delivered with null for its message.
    host->portMessage(JsonValue::object({{"portID", key}, {"operation", "portDisconnect"}}));
    EXPECT_EQ(delivered,
              (std::vector<std::string>{"view1 portMessage q \"hello\"", "view1 portDisconnect q null"}));
    EXPECT_EQ(host->connectionCount(), 1u);
    // The port going closes every page port and fails what waits.
    std::string waiting;
    host->handlePageMessage(frame, parseJson(R"({"operation": "sendMessage", "documentID": "d"})"),
                            [&](bool, const JsonValue& value) { waiting = value.asString(); });
    // Losing the background ends both kinds of traffic: the waiting request gets an error instead
    // of running into its time-out, and port "p" is told that it closed.
    host->portDisconnected();
    EXPECT_EQ(waiting, "The user script manager disconnected.");
    EXPECT_EQ(delivered.back(), "view1 portDisconnect p null");
    EXPECT_EQ(host->connectionCount(), 0u);
}

TEST_F(UserScriptMessagesFixture, ClosingADocumentDetachingAViewAndStoppingEndTheirPorts) {
    connectPort();
    // Ports a and b belong to documents d and e of view1, port c to document f of view2, so that
    // closing a document and detaching a view each have something to spare.
    post(R"({"operation": "connect", "documentID": "d", "portID": "a", "name": ""})");
    post(R"({"operation": "connect", "documentID": "e", "portID": "b", "name": ""})");
    UserScriptFrame elsewhere = frame;
    elsewhere.view = "view2";
    post(R"({"operation": "connect", "documentID": "f", "portID": "c", "name": ""})", &elsewhere);
    // Drops the three connect messages, so the counts below are of disconnects alone.
    sent.clear();
    EXPECT_EQ(post(R"({"operation": "closeDocument", "documentID": "d"})"), "null");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["operation"].asString(), "disconnect");
    // Port a is already gone with its document, so detaching the view adds one disconnect, for b.
    // What remains is view2's document with port c.
    host->detach("view1");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(host->connectionCount(), 1u);
    EXPECT_EQ(host->clientCount(), 1u);
    std::string waiting;
    host->handlePageMessage(frame, parseJson(R"({"operation": "sendMessage", "documentID": "d"})"),
                            [&](bool, const JsonValue& value) { waiting = value.asString(); });
    // Stopping answers what still waits, with a text that differs from the one for a lost
    // background port.
    host->stop();
    EXPECT_EQ(waiting, "The user script manager was disabled.");
    EXPECT_EQ(post(R"({"operation": "sendMessage", "documentID": "d"})"),
              "error: User script access denied.");
    // A world that loses messaging closes its ports.
    auto again = make();
    again->handleMethod("configureWorld", parseJson(R"({"worldId": "talk", "messaging": true})"));
    UserScriptFrame fresh = frame;
    // A new host gives its worlds new names, so the frame has to carry this one's name or it would
    // be refused.
    fresh.world = again->worldName("talk");
    again->handlePageMessage(
        fresh, parseJson(R"({"operation": "connect", "documentID": "d", "portID": "a", "name": ""})"),
        [](bool, const JsonValue&) {});
    // The first host reported its closed ports into the same list.
    delivered.clear();
    // No background is attached to this host, yet the page is still told that its port closed.
    again->handleMethod("configureWorld", parseJson(R"({"worldId": "talk", "messaging": false})"));
    EXPECT_EQ(delivered, (std::vector<std::string>{"view1 portDisconnect a null"}));
    EXPECT_EQ(again->connectionCount(), 0u);
}

}  // namespace
}  // namespace mirl
