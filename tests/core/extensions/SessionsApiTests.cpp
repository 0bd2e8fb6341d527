#include <gtest/gtest.h>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/SessionsApi.h"
#include "core/model/InstalledExtension.h"

namespace mirl {
namespace {

// The browser's side as the tests set it: the closed entries, what a restore opens, the
// devices, and what was asked.
class FakeSessions final : public SessionsHost {
public:
    std::vector<ClosedSession> recentlyClosed() override { return closed; }
    std::optional<RestoredSession> restore(const std::optional<std::string>& sessionID) override {
        asked.push_back(sessionID.value_or("(latest)"));
        if (closed.empty()) return std::nullopt;
        if (sessionID && *sessionID != closed.front().sessionID) return std::nullopt;
        return restored;
    }
    std::vector<SyncedDevice> devices() override { return others; }

    std::vector<ClosedSession> closed;
    RestoredSession restored;
    std::vector<SyncedDevice> others;
    std::vector<std::string> asked;
};

ExtensionTabFacts tabFacts(const std::string& url, const std::string& title) {
    ExtensionTabFacts facts;
    facts.windowID = 4;
    facts.url = url;
    facts.title = title;
    return facts;
}

ClosedSession closedTab(const std::string& id, double unixSeconds, const std::string& url) {
    return {id, Date::fromUnixSeconds(unixSeconds), tabFacts(url, "page " + id), std::nullopt};
}

class SessionsApiTest : public ::testing::Test {
protected:
    SessionsApiTest() {
        reader.permissions = {"sessions", "tabs"};
        table.add(makeSessionsApi(host, [this](const std::string& name, const auto& arguments) {
            for (const auto& record : {reader, other, blind})
                if (auto given = arguments(record)) heard.emplace_back(record.id, name);
        }));
        other.permissions = {"tabs"};
        blind.permissions = {"sessions"};
    }

    ExtensionApiAnswer perform(const InstalledExtension& caller, const std::string& api,
                               const std::string& args) {
        ExtensionCall call{api, parseJson(args)};
        ExtensionCallSource source;
        std::optional<ExtensionApiAnswer> answer;
        EXPECT_TRUE(table.dispatch({caller.id, caller, call, source},
                                   [&](ExtensionApiAnswer given) { answer = given; }));
        return answer.value_or(ExtensionApiAnswer::reject("no answer"));
    }

    std::shared_ptr<FakeSessions> host = std::make_shared<FakeSessions>();
    ExtensionApiTable table;
    InstalledExtension reader, other, blind;
    std::vector<std::pair<Uuid, std::string>> heard;
};

// Closed tabs and windows come as Session objects, the latest first: when each closed in
// seconds, known by its session id, the tab's address and title only where the extension may
// read them.
TEST_F(SessionsApiTest, RecentlyClosedEntriesAreSessionsNewestFirst) {
    host->closed = {closedTab("t2", 1'700'000'200.75, "https://b.example/"),
                    closedTab("t1", 1'700'000'100, "https://a.example/")};
    ExtensionWindowFacts window;
    window.tabs = {tabFacts("https://c.example/", "C")};
    window.tabs[0].windowID = -1;
    window.tabs[0].active = true;
    host->closed.push_back({"w1", Date::fromUnixSeconds(1'700'000'000), std::nullopt, window});

    auto answer = perform(reader, "sessions.getRecentlyClosed", "[null]");
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value.size(), 3u);
    const JsonValue& latest = answer.value[0];
    EXPECT_EQ(latest["lastModified"].asInteger(), 1'700'000'200);
    EXPECT_EQ(latest["tab"]["sessionId"].asString(), "t2");
    EXPECT_EQ(latest["tab"]["url"].asString(), "https://b.example/");
    EXPECT_EQ(latest["tab"]["title"].asString(), "page t2");
    EXPECT_EQ(latest["tab"]["windowId"].asInteger(), 4);
    // A closed tab is no live tab: it has no tab id.
    EXPECT_EQ(latest["tab"].find("id"), nullptr);
    EXPECT_EQ(latest.find("window"), nullptr);
    EXPECT_EQ(answer.value[1]["tab"]["sessionId"].asString(), "t1");
    const JsonValue& closedWindow = answer.value[2]["window"];
    EXPECT_EQ(closedWindow["sessionId"].asString(), "w1");
    EXPECT_EQ(closedWindow.find("id"), nullptr);
    ASSERT_EQ(closedWindow["tabs"].size(), 1u);
    EXPECT_EQ(closedWindow["tabs"][0]["url"].asString(), "https://c.example/");
    EXPECT_TRUE(closedWindow["tabs"][0]["active"].asBool());

    // Without "tabs" nor a grant, the extension learns that a tab closed, not what it showed.
    auto unseen = perform(blind, "sessions.getRecentlyClosed", "[{}]");
    ASSERT_TRUE(unseen.ok);
    EXPECT_EQ(unseen.value[0]["tab"].find("url"), nullptr);
    EXPECT_EQ(unseen.value[0]["tab"].find("title"), nullptr);
    EXPECT_EQ(unseen.value[0]["tab"]["sessionId"].asString(), "t2");
}

// At most maxResults entries, and at most MAX_SESSION_RESULTS (25) whatever is kept; a filter
// beyond those bounds is refused.
TEST_F(SessionsApiTest, TheFilterBoundsTheList) {
    for (int i = 30; i > 0; --i)
        host->closed.push_back(closedTab("t" + std::to_string(i), 1'000 + i, "https://a.example/"));
    struct Case {
        const char* args;
        std::optional<std::size_t> count;
    };
    for (const auto& [args, count] : std::vector<Case>{{"[null]", 25},
                                                       {"[{}]", 25},
                                                       {R"([{"maxResults": 3}])", 3},
                                                       {R"([{"maxResults": 0}])", 0},
                                                       {R"([{"maxResults": 25}])", 25},
                                                       {R"([{"maxResults": 26}])", std::nullopt},
                                                       {R"([{"maxResults": -1}])", std::nullopt},
                                                       {R"([{"maxResults": "3"}])", std::nullopt},
                                                       {R"([5])", std::nullopt}}) {
        auto answer = perform(reader, "sessions.getRecentlyClosed", args);
        if (!count) {
            EXPECT_EQ(answer.error, "Wrong arguments for sessions.getRecentlyClosed.") << args;
            continue;
        }
        ASSERT_TRUE(answer.ok) << args << ": " << answer.error;
        EXPECT_EQ(answer.value.size(), *count) << args;
        if (*count > 0) {
            EXPECT_EQ(answer.value[0]["tab"]["sessionId"].asString(), "t30") << args;
        }
    }
}

// restore reopens the latest entry or the one named, answering it as the live tab it became;
// an id nothing has, or nothing to reopen, is refused.
TEST_F(SessionsApiTest, RestoreAnswersTheReopenedSessionOrRefuses) {
    EXPECT_EQ(perform(reader, "sessions.restore", "[null]").error, "There are no recently closed sessions.");
    host->closed = {closedTab("t1", 1'000, "https://a.example/")};
    ExtensionTabFacts live = tabFacts("https://a.example/", "A");
    live.id = 17;
    live.active = true;
    host->restored = {Date::fromUnixSeconds(2'000), live, std::nullopt};

    auto latest = perform(reader, "sessions.restore", "[null]");
    ASSERT_TRUE(latest.ok) << latest.error;
    EXPECT_EQ(latest.value["lastModified"].asInteger(), 2'000);
    EXPECT_EQ(latest.value["tab"]["id"].asInteger(), 17);
    EXPECT_EQ(latest.value["tab"]["url"].asString(), "https://a.example/");
    EXPECT_TRUE(perform(reader, "sessions.restore", R"(["t1"])").ok);
    EXPECT_EQ(perform(reader, "sessions.restore", R"(["gone"])").error, "Invalid session id: \"gone\".");
    EXPECT_EQ(perform(reader, "sessions.restore", "[7]").error, "Wrong arguments for sessions.restore.");
    EXPECT_EQ(host->asked, (std::vector<std::string>{"(latest)", "(latest)", "t1", "gone"}));
    // Without the permission nothing is asked of the browser.
    EXPECT_EQ(perform(other, "sessions.restore", "[null]").error,
              "The extension has no “sessions” permission.");
    EXPECT_EQ(host->asked.size(), 4u);
}

// Each computer sync knows with open tabs of the profile is a device with one window session.
TEST_F(SessionsApiTest, DevicesAreTheOtherComputersOpenTabs) {
    EXPECT_EQ(writeJson(perform(reader, "sessions.getDevices", "[null]").value), "[]");
    host->others = {{"studio", Date::fromUnixSeconds(5'000), {tabFacts("https://a.example/", "A")}}};
    auto answer = perform(reader, "sessions.getDevices", "[{}]");
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value.size(), 1u);
    EXPECT_EQ(answer.value[0]["deviceName"].asString(), "studio");
    ASSERT_EQ(answer.value[0]["sessions"].size(), 1u);
    const JsonValue& session = answer.value[0]["sessions"][0];
    EXPECT_EQ(session["lastModified"].asInteger(), 5'000);
    EXPECT_EQ(session["window"]["tabs"][0]["url"].asString(), "https://a.example/");
    EXPECT_EQ(perform(reader, "sessions.getDevices", R"([{"maxResults": 0}])").value[0]["sessions"].size(),
              0u);
}

// A change of the closed entries is heard by the extensions that hold the permission only.
TEST_F(SessionsApiTest, ChangesAreHeardWithThePermission) {
    host->changed.emit();
    EXPECT_EQ(heard, (std::vector<std::pair<Uuid, std::string>>{{reader.id, "sessions.onChanged"},
                                                                {blind.id, "sessions.onChanged"}}));
}

}  // namespace
}  // namespace mirl
