#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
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

// A save's writer takes the history's kept JSON by reference: its pieces join to the text a
// copying writer makes, and the history's text is in no piece of the writer's own.
TEST(VisitHistoryTests, ALendingWriterHoldsTheKeptJsonByReference) {
    VisitHistory history;
    for (int n = 0; n < 3000; ++n) history.push_back(visitAt("https://a.test/" + std::to_string(n)));
    history.push_back(visitAt("https://user:secret@a.test/"));
    struct Case {
        std::function<void(VisitHistory&)> change;
    };
    for (const Case& c : {Case{[](VisitHistory&) {}},
                          Case{[](VisitHistory& h) { h.insert(h.begin(), visitAt("https://new.test/")); }},
                          Case{[](VisitHistory& h) { h.editVisit(1500).title = "renamed"; }},
                          Case{[](VisitHistory& h) { h.clear(); }}}) {
        c.change(history);
        JsonWriter out;
        out.lendShared();
        out.beginObject();
        out.key("history");
        toJson(out, history);
        out.key("after");
        out.integer(1);
        out.endObject();
        auto pieces = out.takePieces();
        const std::string expected = "{\"history\":" + writtenFresh(history.visits()) + ",\"after\":1}";
        EXPECT_EQ(pieces.joined(), expected);
        EXPECT_EQ(pieces.size(), expected.size());
        std::string parts;
        for (auto part : pieces.parts()) parts += part;
        EXPECT_EQ(parts, expected);
        EXPECT_EQ(pieces.own.find("https://a.test/"), std::string::npos);
        EXPECT_EQ(pieces.lent.empty(), history.empty());
    }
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

// Every way of changing the history writes what a fresh encoding writes; the unchanged one
// makes no visit's JSON again.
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
            const auto made = history.visitsEncoded();
            EXPECT_EQ(history.encoded(), first) << c.name;
            EXPECT_EQ(history.visitsEncoded(), made) << c.name << ": unchanged, nothing made again";
            VisitHistory copy = history;
            if (!shared) copy = VisitHistory();
            c.change(history);
            EXPECT_EQ(written(history), writtenFresh(history.visits()))
                << c.name << (shared ? ", shared" : "");
            EXPECT_NE(written(history), first) << c.name;
            if (shared) {
                EXPECT_EQ(copy.encoded(), first) << c.name << ": the copy keeps its text";
            }
        }
    }
}

// A history of many blocks' worth of visits, changed the ways browsing changes it, writes byte
// for byte what encoding every visit afresh writes, and makes the JSON only of the visits the
// change touched. Some visits are never written (an address with a password), so pieces that
// begin, end or consist of them are covered too.
TEST(VisitHistoryTests, SplicedJsonIsTheFreshJsonAfterEachKindOfChange) {
    auto numbered = [](std::size_t n) {
        std::string address = n % 97 == 5 ? "https://user:secret@hidden.test/" : "https://site.test/";
        Visit visit = visitAt(address + std::to_string(n), "page \"" + std::to_string(n) + "\" é");
        visit.count = static_cast<std::int64_t>(1 + n % 5);
        if (n % 3 == 0) visit.sessionID = Uuid::make();
        return visit;
    };
    struct Case {
        const char* name;
        std::function<void(VisitHistory&)> change;
        std::uint64_t encodes;  // visits whose JSON the next write makes
    };
    const std::vector<Case> cases = {
        {"nothing", [](VisitHistory&) {}, 0},
        {"a new visit at the front", [&](VisitHistory& h) { h.insert(h.begin(), numbered(90000)); }, 1},
        {"a new visit at the limit, the oldest dropped",
         [&](VisitHistory& h) {
             h.insert(h.begin(), numbered(90001));
             h.resize(h.size() - 1);
         },
         1},
        {"the newest visit retitled", [](VisitHistory& h) { h.editVisit(0).title = "the page’s real title"; }, 1},
        {"a visit in the middle retitled", [](VisitHistory& h) { h.editVisit(1500).title = "renamed"; }, 1},
        {"a visit at a block's edge retitled", [](VisitHistory& h) { h.editVisit(1024).title = "edge"; }, 1},
        {"a hidden visit retitled", [](VisitHistory& h) { h.editVisit(5).title = "still hidden"; }, 1},
        {"the newest visits removed", [](VisitHistory& h) { h.erase(0, 3); }, 0},
        {"the oldest visits trimmed", [](VisitHistory& h) { h.resize(h.size() - 700); }, 0},
        {"the oldest visit popped", [](VisitHistory& h) { h.pop_back(); }, 0},
        {"scattered visits deleted",
         [](VisitHistory& h) {
             std::set<std::string> gone{h[7].address, h[8].address, h[1023].address, h[2047].address};
             h.eraseIf([&](const Visit& v) { return gone.count(v.address) > 0; });
         },
         0},
        {"a run across blocks removed", [](VisitHistory& h) { h.erase(1000, 2100); }, 0},
        {"visits inserted in the middle",
         [&](VisitHistory& h) {
             std::vector<Visit> more{numbered(90002), numbered(90003)};
             h.insert(h.begin() + 700, more.begin(), more.end());
         },
         2},
        {"a visit pushed at the back", [&](VisitHistory& h) { h.push_back(numbered(90004)); }, 1},
        {"grown at the back", [](VisitHistory& h) { h.resize(h.size() + 2); }, 2},
        {"everything removed", [](VisitHistory& h) { h.clear(); }, 0},
        {"changed as a whole", [](VisitHistory& h) { h.edit()[3].count = 12; }, 3003},
    };
    for (bool shared : {false, true}) {
        std::vector<Visit> visits;
        for (std::size_t n = 0; n < 3000; ++n) visits.push_back(numbered(n));
        for (const auto& c : cases) {
            VisitHistory history{visits};
            ASSERT_EQ(written(history), writtenFresh(history.visits()));
            // Pages loaded and retitled before this change leave the small pieces a session has.
            for (std::size_t n = 0; n < 3; ++n) {
                history.insert(history.begin(), numbered(80000 + n));
                history.editVisit(0).title = "loaded " + std::to_string(n);
                ASSERT_EQ(written(history), writtenFresh(history.visits())) << c.name << " " << n;
            }
            VisitHistory snapshot = history;
            if (!shared) snapshot = VisitHistory();
            const auto before = history.visitsEncoded();
            c.change(history);
            EXPECT_EQ(written(history), writtenFresh(history.visits())) << c.name << (shared ? ", shared" : "");
            EXPECT_EQ(history.visitsEncoded() - before, c.encodes) << c.name;
            EXPECT_EQ(written(history), writtenFresh(history.visits())) << c.name << ", written again";
            if (shared) {
                EXPECT_EQ(written(snapshot), writtenFresh(snapshot.visits())) << c.name << ", the snapshot";
            }
        }
    }
}

// A change after a change, in every order browsing makes them, keeps the spliced text equal to
// the fresh one through a long run of saves.
TEST(VisitHistoryTests, ALongRunOfSavesKeepsTheFreshJson) {
    std::vector<Visit> visits;
    for (int n = 0; n < 2500; ++n) visits.push_back(visitAt("https://run.test/" + std::to_string(n)));
    VisitHistory history{visits};
    written(history);
    const std::size_t limit = history.size();
    for (int round = 0; round < 400; ++round) {
        history.insert(history.begin(), visitAt("https://new.test/" + std::to_string(round)));
        if (history.size() > limit) history.resize(limit);
        if (round % 3 == 0) history.editVisit(0).title = "title " + std::to_string(round);
        if (round % 50 == 7) history.erase(100, 104);
        if (round % 7 == 0) {
            VisitHistory snapshot = history;
            ASSERT_EQ(written(snapshot), writtenFresh(snapshot.visits())) << round;
        }
    }
    EXPECT_EQ(written(history), writtenFresh(history.visits()));
}

// A failing visit is named by its place among the written ones, as a fresh encoding names it,
// and the history keeps failing until it is fixed.
TEST(VisitHistoryTests, AFailingVisitIsNamedByItsWrittenIndex) {
    VisitHistory history{visitAt("https://a.test/"), visitAt("https://user:pw@hidden.test/"),
                         visitAt("https://b.test/")};
    written(history);
    history.editVisit(2).date = Date{std::numeric_limits<double>::infinity()};
    std::string spliced, fresh;
    try {
        written(history);
    } catch (const JsonWriteError& e) {
        spliced = e.what();
    }
    try {
        writtenFresh(history.visits());
    } catch (const JsonWriteError& e) {
        fresh = e.what();
    }
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(spliced, fresh);
    EXPECT_THROW(written(history), JsonWriteError);
    history.editVisit(2).date = Date{700'000'000};
    EXPECT_EQ(written(history), writtenFresh(history.visits()));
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
    EXPECT_EQ(history.visitsEncoded(), 2u) << "made once for both";
    EXPECT_EQ(history.encoded(), snapshot.encoded());
    EXPECT_EQ(fromWriter, writtenFresh(history.visits()));
}

}  // namespace
}  // namespace mirl
