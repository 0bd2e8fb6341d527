#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/base/Json.h"
#include "core/model/Profile.h"
#include "core/model/VisitHistory.h"

namespace mirl {
namespace {

Visit visitAt(const std::string& address, const std::string& title = "a page") {
    Visit visit;
    visit.title = title;
    visit.address = address;
    visit.date = Date{700'000'000};
    return visit;
}

std::string written(const VisitHistory& history) {
    JsonWriter out;
    toJson(out, history);
    return out.take();
}

std::string writtenFresh(const std::vector<Visit>& visits) {
    JsonWriter out;
    putArrayWhere(out, visits, isStorableVisit);
    return out.take();
}

TEST(VisitHistoryTests, CopiesKeepTheirVisitsWhenTheOtherChanges) {
    VisitHistory original{visitAt("https://a.test/"), visitAt("https://b.test/")};
    VisitHistory copy = original;
    original.insert(original.begin(), visitAt("https://new.test/"));
    copy.edit()[0].title = "renamed";
    ASSERT_EQ(original.size(), 3u);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(original[0].address, "https://new.test/");
    EXPECT_EQ(original[1].title, "a page");
    EXPECT_EQ(copy[0].title, "renamed");
}

// Every way of changing the history makes its JSON again; the unchanged one reuses it.
TEST(VisitHistoryTests, ItsJsonFollowsEveryChange) {
    struct Case {
        const char* name;
        void (*change)(VisitHistory&);
    };
    const Case cases[] = {
        {"insert at the front", [](VisitHistory& h) { h.insert(h.begin(), visitAt("https://new.test/")); }},
        {"title in the middle", [](VisitHistory& h) { h.edit()[1].title = "later title"; }},
        {"count at the back", [](VisitHistory& h) { h.edit().back().count = 7; }},
        {"push back", [](VisitHistory& h) { h.push_back(visitAt("https://old.test/")); }},
        {"pop back", [](VisitHistory& h) { h.pop_back(); }},
        {"resize", [](VisitHistory& h) { h.resize(1); }},
        {"clear", [](VisitHistory& h) { h.clear(); }},
        {"assign", [](VisitHistory& h) { h = std::vector<Visit>{visitAt("https://other.test/")}; }},
    };
    for (const auto& c : cases) {
        for (bool shared : {false, true}) {
            VisitHistory history{visitAt("https://a.test/"), visitAt("https://b.test/"),
                                 visitAt("https://c.test/")};
            const auto first = history.encoded();
            EXPECT_EQ(history.encoded(), first) << c.name << ": unchanged, the same text";
            VisitHistory copy = history;
            if (!shared) copy = VisitHistory();
            c.change(history);
            EXPECT_EQ(written(history), writtenFresh(history.visits()))
                << c.name << (shared ? ", shared" : "");
            EXPECT_NE(written(history), *first) << c.name;
            if (shared) EXPECT_EQ(*copy.encoded(), *first) << c.name << ": the copy keeps its text";
        }
    }
}

TEST(VisitHistoryTests, WritesOnlyStorableVisitsAndReadsAtMostTheLimit) {
    VisitHistory history{visitAt("https://a.test/"), visitAt("https://user:secret@b.test/"),
                         visitAt("https://c.test/")};
    std::vector<Visit> storable{history[0], history[2]};
    EXPECT_EQ(written(history), writtenFresh(storable));

    Profile profile;
    profile.history = history;
    JsonWriter out;
    toJson(out, profile);
    auto decoded = decodeDocument<Profile>(out.take());
    ASSERT_EQ(decoded.history.size(), 2u);
    EXPECT_EQ(decoded.history.visits(), storable);
}

TEST(VisitHistoryTests, TheWriterThreadMakesTheTextOfASharedCopy) {
    VisitHistory history{visitAt("https://a.test/"), visitAt("https://b.test/")};
    VisitHistory snapshot = history;
    std::string fromWriter;
    std::thread writer([&] { fromWriter = written(snapshot); });
    writer.join();
    EXPECT_EQ(history.encoded(), snapshot.encoded()) << "made once for both";
    EXPECT_EQ(fromWriter, writtenFresh(history.visits()));
}

}  // namespace
}  // namespace mirl
