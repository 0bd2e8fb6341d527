#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionHistory.h"

namespace mirl {
namespace {

const Date now = Date::fromUnixSeconds(1'800'000'000);

Visit visit(const char* address, const char* title, double secondsAgo, std::int64_t count = 1) {
    Visit made;
    made.address = address;
    made.title = title;
    made.date = now.addingSeconds(-secondsAgo);
    made.count = count;
    return made;
}

// Newest first, as the browser records them: one address visited twice, one outside the last day.
Profile fixture() {
    Profile profile;
    profile.history = {
        visit("https://a.example/", "Alpha News", 60, 2), visit("https://b.example/page", "Beta", 3600),
        visit("https://a.example/", "Old alpha", 7200), visit("http://c.example/", "Gamma", 2 * 86400)};
    return profile;
}

std::string ms(double secondsAgo) {
    return std::to_string(static_cast<long long>(now.addingSeconds(-secondsAgo).unixSeconds() * 1000));
}

// The call's answer and events as text, or its error.
std::string perform(Profile& profile, const std::string& api, const std::string& details) {
    try {
        auto outcome = performHistoryCall(profile, api, parseJson(details), now);
        std::string text = writeJson(outcome.answer);
        for (const auto& [name, arguments] : outcome.events) text += " " + name + writeJson(arguments);
        return text;
    } catch (const ExtensionCallError& error) {
        return std::string("error: ") + error.what();
    }
}

// The addresses of a search's items, in order.
std::string searched(Profile& profile, const std::string& details) {
    try {
        auto items = performHistoryCall(profile, "history.search", parseJson(details), now).answer;
        std::string urls;
        for (std::size_t i = 0; i < items.size(); ++i) urls += (i ? " " : "") + items[i]["url"].asString();
        return urls;
    } catch (const ExtensionCallError& error) {
        return std::string("error: ") + error.what();
    }
}

TEST(ExtensionHistory, SearchFindsTheProfilesItemsByTextTimeAndCount) {
    Profile profile = fixture();
    struct Case {
        std::string details;
        std::string expected;
    };
    const Case cases[] = {
        // The last day by default, newest first.
        {R"({"text": ""})", "https://a.example/ https://b.example/page"},
        {R"({"text": "", "startTime": 0})", "https://a.example/ https://b.example/page http://c.example/"},
        // Every term, in the address or the title, whatever its case.
        {R"({"text": "ALPHA"})", "https://a.example/"},
        {R"({"text": "  beta   example "})", "https://b.example/page"},
        {R"({"text": "beta gamma", "startTime": 0})", ""},
        {R"({"text": "gamma", "startTime": 0})", "http://c.example/"},
        {R"({"text": "", "startTime": 0, "maxResults": 1})", "https://a.example/"},
        {R"({"text": "", "startTime": 0, "endTime": )" + ms(3000) + "}",
         "https://b.example/page http://c.example/"},
        {R"({"text": "", "startTime": )" + ms(1800) + "}", "https://a.example/"},
        {R"({})", "error: Wrong arguments for history.search."},
        {R"({"text": 3})", "error: Wrong arguments for history.search."},
        {R"({"text": "", "maxResults": -1})", "error: Wrong arguments for history.search."},
        {R"({"text": "", "maxResults": 1.5})", "error: Wrong arguments for history.search."},
    };
    for (const auto& c : cases) EXPECT_EQ(searched(profile, c.details), c.expected) << c.details;

    // An item stands for all the address's visits.
    auto items = performHistoryCall(profile, "history.search", parseJson(R"({"text": "alpha"})"), now).answer;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(writeJson(items[0]),
              R"({"id":")" + historyItemID("https://a.example/") +
                  R"(","url":"https:\/\/a.example\/","title":"Alpha News","lastVisitTime":)" + ms(60) +
                  R"(,"visitCount":3,"typedCount":0})");
    EXPECT_NE(historyItemID("https://a.example/"), historyItemID("https://b.example/page"));
}

TEST(ExtensionHistory, SearchAnswersAHundredUnlessToldOtherwise) {
    Profile profile;
    for (int i = 0; i < 150; ++i) {
        std::string address = "https://site" + std::to_string(i) + ".example/";
        profile.history.push_back(visit(address.c_str(), "", 10.0 + i));
    }
    struct Case {
        const char* details;
        std::size_t count;
    };
    const Case cases[] = {
        {R"({"text": ""})", 100},
        {R"({"text": "", "maxResults": 120})", 120},
        {R"({"text": "", "maxResults": 0})", 150},
        {R"({"text": "", "maxResults": null})", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(performHistoryCall(profile, "history.search", parseJson(c.details), now).answer.size(),
                  c.count)
            << c.details;
}

TEST(ExtensionHistory, GetVisitsListsAnAddresssVisitsOldestFirst) {
    Profile profile = fixture();
    const std::string id = historyItemID("https://a.example/");
    auto visits =
        performHistoryCall(profile, "history.getVisits", parseJson(R"({"url": "https://a.example/"})"), now)
            .answer;
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(writeJson(visits[0]), R"({"id":")" + id + R"(","visitId":")" +
                                        profile.history[2].id.toString() + R"(","visitTime":)" + ms(7200) +
                                        R"(,"referringVisitId":"0","transition":"link","isLocal":true})");
    EXPECT_EQ(visits[1]["visitId"].asString(), profile.history[0].id.toString());

    struct Case {
        const char* details;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"url": "https://nowhere.example/"})", "[]"},
        {R"({})", "error: Wrong arguments for history.getVisits."},
        {R"({"url": "not a url"})", "error: Invalid URL."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(perform(profile, "history.getVisits", c.details), c.expected) << c.details;
}

TEST(ExtensionHistory, AddUrlRecordsAVisitNow) {
    Profile profile = fixture();
    auto before = historyEnds(profile.history);
    EXPECT_EQ(
        perform(profile, "history.addUrl", R"({"url": "https://b.example/page", "title": "Beta again"})"),
        "null");
    // Told of as any new visit is.
    auto added = newestVisitAdded(before, historyEnds(profile.history));
    ASSERT_TRUE(added);
    EXPECT_EQ(writeJson(historyItemJson(profile.history, added->address)),
              R"({"id":")" + historyItemID("https://b.example/page") +
                  R"(","url":"https:\/\/b.example\/page","title":"Beta again","lastVisitTime":)" + ms(0) +
                  R"(,"visitCount":2,"typedCount":0})");
    ASSERT_EQ(profile.history.size(), 5u);
    EXPECT_EQ(profile.history.front().address, "https://b.example/page");
    EXPECT_EQ(profile.history.front().date, now);

    struct Case {
        const char* details;
        std::string expected;
    };
    // Only web pages enter the history, never with a user or a password.
    const Case cases[] = {
        {R"({})", "error: Wrong arguments for history.addUrl."},
        {R"({"url": "not a url"})", "error: Invalid URL."},
        {R"({"url": "ftp://files.example/"})", "error: Invalid URL."},
        {R"({"url": "https://user:secret@a.example/"})", "error: Invalid URL."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(perform(profile, "history.addUrl", c.details), c.expected) << c.details;
    EXPECT_EQ(profile.history.size(), 5u);
}

TEST(ExtensionHistory, DeletionsRemoveVisitsAndTellWhichAddressesWent) {
    struct Case {
        const char* api;
        std::string details;
        std::string expected;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"history.deleteUrl",
         R"({"url": "https://a.example/"})",
         R"(null history.onVisitRemoved[{"allHistory":false,"urls":["https:\/\/a.example\/"]}])",
         {"https://b.example/page", "http://c.example/"}},
        {"history.deleteUrl",
         R"({"url": "https://nowhere.example/"})",
         "null",
         {"https://a.example/", "https://b.example/page", "https://a.example/", "http://c.example/"}},
        {"history.deleteUrl",
         R"({})",
         "error: Wrong arguments for history.deleteUrl.",
         {"https://a.example/", "https://b.example/page", "https://a.example/", "http://c.example/"}},
        // From the start up to, not including, the end; an address with a visit left stays.
        {"history.deleteRange",
         R"({"startTime": )" + ms(8000) + R"(, "endTime": )" + ms(3600) + "}",
         "null",
         {"https://a.example/", "https://b.example/page", "http://c.example/"}},
        {"history.deleteRange",
         R"({"startTime": )" + ms(8000) + R"(, "endTime": )" + ms(3000) + "}",
         R"(null history.onVisitRemoved[{"allHistory":false,"urls":["https:\/\/b.example\/page"]}])",
         {"https://a.example/", "http://c.example/"}},
        {"history.deleteRange",
         R"({"startTime": 0})",
         "error: Wrong arguments for history.deleteRange.",
         {"https://a.example/", "https://b.example/page", "https://a.example/", "http://c.example/"}},
        {"history.deleteAll", "{}", R"(null history.onVisitRemoved[{"allHistory":true,"urls":[]}])", {}},
    };
    for (const auto& c : cases) {
        Profile profile = fixture();
        EXPECT_EQ(perform(profile, c.api, c.details), c.expected) << c.api << " " << c.details;
        std::vector<std::string> left;
        for (const auto& entry : profile.history) left.push_back(entry.address);
        EXPECT_EQ(left, c.left) << c.api << " " << c.details;
    }
    Profile empty;
    EXPECT_EQ(perform(empty, "history.deleteAll", "{}"), "null");
}

TEST(ExtensionHistory, OnlyAVisitAddedAtTheFrontIsNew) {
    Profile profile = fixture();
    auto ends = historyEnds(profile.history);
    Profile grown = fixture();
    grown.history.insert(grown.history.begin(), visit("https://d.example/", "Delta", 0));
    Profile trimmed = fixture();
    trimmed.history.erase(0, 1);
    Profile emptied;
    // At the limit a new visit pushes the oldest out.
    Profile full = fixture();
    full.history.erase(3, 4);
    full.history.insert(full.history.begin(), visit("https://d.example/", "Delta", 0));
    struct Case {
        const char* name;
        HistoryEnds before;
        HistoryEnds after;
        std::optional<std::string> added;
    };
    const Case cases[] = {
        {"recorded", ends, historyEnds(grown.history), "https://d.example/"},
        {"first", historyEnds(emptied.history), ends, "https://a.example/"},
        {"at the limit", ends, historyEnds(full.history), "https://d.example/"},
        {"unchanged", ends, ends, std::nullopt},
        {"front deleted", ends, historyEnds(trimmed.history), std::nullopt},
        {"all deleted", ends, historyEnds(emptied.history), std::nullopt},
    };
    for (const auto& c : cases) {
        auto added = newestVisitAdded(c.before, c.after);
        EXPECT_EQ(added ? std::optional<std::string>(added->address) : std::nullopt, c.added) << c.name;
    }
    EXPECT_TRUE(historyItemJson(profile.history, "https://nowhere.example/").isNull());
}

// A private profile keeps no history for extensions to read or fill.
TEST(ExtensionHistory, APrivateProfileAnswersAsAnEmptyHistory) {
    Profile profile = fixture();
    profile.privateMode = true;
    const std::pair<const char*, const char*> cases[] = {
        {"history.search", R"({"text": "", "startTime": 0})"},
        {"history.getVisits", R"({"url": "https://a.example/"})"},
    };
    for (const auto& [api, details] : cases) EXPECT_EQ(perform(profile, api, details), "[]") << api;
    EXPECT_EQ(perform(profile, "history.addUrl", R"({"url": "https://d.example/"})"), "null");
    EXPECT_EQ(profile.history.size(), 4u);
}

TEST(ExtensionHistory, TheCallsTakeOneArgument) {
    for (const char* api : {"history.search", "history.getVisits", "history.addUrl", "history.deleteUrl",
                            "history.deleteRange", "history.deleteAll"})
        EXPECT_EQ(decodeExtensionCall(std::string(R"({"api": ")") + api + R"(", "args": [{}]})").api, api);
}

}  // namespace
}  // namespace mirl
