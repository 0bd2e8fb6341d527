#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/VisitRecording.h"
#include "core/session/HistoryFiles.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace std::string_literals;

namespace {

Visit visitNumber(int n) {
    Visit visit;
    visit.id = Uuid::make();
    visit.title = "page " + std::to_string(n);
    visit.address = "https://example.com/" + std::to_string(n);
    visit.date = Date(700'000'000.0 + n);
    return visit;
}

std::vector<Visit> visitsNumbered(int from, int count) {
    std::vector<Visit> visits;
    for (int n = from; n < from + count; ++n) visits.push_back(visitNumber(n));
    return visits;
}

std::vector<Visit> storable(const VisitHistory& history) {
    std::vector<Visit> kept;
    for (const auto& visit : history)
        if (isStorableVisit(visit)) kept.push_back(visit);
    return kept;
}

mode_t historyFileMode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

BrowserSnapshot snapshotOf(const Profile& profile) {
    BrowserSnapshot snapshot;
    snapshot.profiles = {profile};
    return snapshot;
}

// What the folder's files give back, read as the next launch reads them.
std::vector<Visit> readBack(const std::filesystem::path& folder, const Uuid& id) {
    VisitHistory history;
    std::optional<std::string> problem;
    auto loaded = readHistoryFiles(folder, id, "home", history, problem);
    EXPECT_TRUE(loaded.has_value());
    EXPECT_FALSE(problem) << *problem;
    return history.visits();
}

}  // namespace

// Every way a history changes becomes journal lines that, read over the whole file it started
// from, give the same visits; a visit whose address may not be stored is left out of both,
// whether it was in the whole file already or came with the journal.
TEST(HistoryFiles, JournalLinesReplayEveryKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(VisitHistory&)> change;
    };
    const std::vector<Case> cases = {
        {"a visit at the front", [](VisitHistory& h) { h.insert(h.begin(), visitNumber(100)); }},
        {"a visit through recording",
         [](VisitHistory& h) {
             Profile p;
             p.history = h;
             addVisit(p, visitNumber(101));
             h = p.history;
         }},
        {"a retitled visit", [](VisitHistory& h) { h.editVisit(3).title = "a title arriving late"; }},
        {"two edits in a row",
         [](VisitHistory& h) {
             h.editVisit(0).title = "first";
             h.editVisit(5).count = 7;
         }},
        {"scattered removals",
         [](VisitHistory& h) {
             int n = 0;
             h.eraseIf([&](const Visit&) { return n++ % 3 == 0; });
         }},
        {"the oldest trimmed", [](VisitHistory& h) { h.resize(h.size() - 4); }},
        {"cleared", [](VisitHistory& h) { h.clear(); }},
        {"a visit with a password in its address",
         [](VisitHistory& h) {
             auto secret = visitNumber(102);
             secret.address = "https://user:secret@example.com/";
             h.insert(h.begin() + 2, secret);
             h.editVisit(0).title = "after it";
         }},
        {"a visit given a password, another one's taken away",
         [](VisitHistory& h) {
             h.editVisit(4).address = "https://user:secret@example.com/4";
             h.editVisit(7).address = "https://example.com/7";
         }},
        {"visits put among the oldest and removed across them",
         [](VisitHistory& h) {
             auto secret = visitNumber(111);
             secret.address = "https://user:secret@example.com/111";
             std::vector<Visit> among = {visitNumber(112), secret, visitNumber(113)};
             h.insert(h.begin() + 6, among.begin(), among.end());
             h.erase(1, 3);
             h.erase(h.size() - 5, h.size() - 1);
             h.insert(h.begin(), visitNumber(114));
             h.editVisit(8).title = "among the oldest";
         }},
        {"a mix",
         [](VisitHistory& h) {
             h.insert(h.begin(), visitNumber(103));
             h.erase(4, 9);
             h.editVisit(1).title = "mixed";
             h.push_back(visitNumber(104));
             h.pop_back();
             h.insert(h.begin(), visitNumber(105));
         }},
        {"new visits and old ones removed across them",
         [](VisitHistory& h) {
             h.insert(h.begin(), visitNumber(106));
             h.insert(h.begin(), visitNumber(107));
             h.insert(h.begin(), visitNumber(108));
             h.editVisit(1).title = "a new one retitled";
             h.erase(2, 6);
             h.insert(h.begin() + 1, visitNumber(109));
             h.insert(h.begin() + 3, visitNumber(110));
             h.erase(0, 1);
             h.resize(h.size() - 2);
         }},
    };
    // The whole file's own places for visits it leaves out.
    auto withPasswords = visitsNumbered(0, 20);
    for (int n : {2, 7, 15, 19}) withPasswords[n].address = "https://user:secret@example.com/" + std::to_string(n);
    for (const auto& first : {visitsNumbered(0, 20), withPasswords}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(first[2].address);
            VisitHistory history(first);
            const auto start = history.changeState();
            const auto generation = Uuid::make();
            const auto whole = encodeWholeHistory(generation, history.visits());
            c.change(history);
            auto changes = history.changesSince(start);
            ASSERT_TRUE(changes) << c.name;
            auto journal = encodeJournalStart(generation) + encodeJournalLines(*changes);
            auto contents = decodeHistoryFiles(whole, journal);
            EXPECT_EQ(contents.visits, storable(history)) << c.name;
            EXPECT_TRUE(contents.journalUsable) << c.name;
            EXPECT_EQ(contents.journalBytes, journal.size()) << c.name;
            EXPECT_FALSE(contents.journalProblem) << c.name;
        }
    }
}

// A history replaced as a whole, or one that never had the state asked about, has no changes to
// give: its file is written whole.
TEST(HistoryFiles, AHistoryReplacedAsAWholeGivesNoChanges) {
    VisitHistory history(visitsNumbered(0, 5));
    const auto start = history.changeState();
    auto copy = history;
    EXPECT_EQ(copy.changeState(), start) << "a copy holds the same visits";
    EXPECT_EQ(history.changesSince(start)->size(), 0u);

    history.edit().push_back(visitNumber(9));
    EXPECT_FALSE(history.changesSince(start));
    copy.insert(copy.begin(), visitNumber(10));
    EXPECT_EQ(copy.changesSince(start)->size(), 1u) << "the copy's own change";
    EXPECT_FALSE(copy.changesSince(history.changeState())) << "another line of changes";

    VisitHistory other(visitsNumbered(0, 5));
    EXPECT_NE(other.changeState(), start);
}

// What a crash or damage leaves is read as far as it is whole: an older generation's journal and a
// line cut short are ignored (the files are written whole again before anything is appended); a
// damaged line stops the journal there and is told.
TEST(HistoryFiles, TheJournalIsReadAsFarAsItIsWhole) {
    const auto generation = Uuid::make();
    const auto base = visitsNumbered(0, 3);
    const auto whole = encodeWholeHistory(generation, base);
    const auto start = encodeJournalStart(generation);
    const auto line = [](int n) {
        VisitHistoryChange change{.kind = VisitHistoryChange::Kind::insert, .index = 0, .visits = {visitNumber(n)}};
        return encodeJournalLines({change});
    };
    struct Case {
        const char* name;
        std::optional<std::string> journal;
        std::size_t visits;
        bool usable;
        bool problem;
    };
    const std::vector<Case> cases = {
        {"no journal", std::nullopt, 3, false, false},
        {"a fresh journal", start, 3, true, false},
        {"two lines", start + line(10) + line(11), 5, true, false},
        {"an older generation's journal", encodeJournalStart(Uuid::make()) + line(10), 3, false, false},
        {"a torn last line", start + line(10) + line(11).substr(0, 20), 4, false, false},
        {"a torn first line", start.substr(0, 10), 3, false, false},
        {"a damaged line in the middle", start + line(10) + "{\"insert\":0,\"visits\":[{]}\n" + line(11), 4, false,
         true},
        {"a line past the end", start + "{\"set\":9,\"visit\":{}}\n", 3, false, true},
        {"removals out of order", start + "{\"erase\":[2,3,0,1]}\n", 3, false, true},
        {"a line of no known kind", start + "{\"move\":1}\n", 3, false, true},
    };
    for (const auto& c : cases) {
        auto contents = decodeHistoryFiles(whole, c.journal);
        EXPECT_EQ(contents.visits.size(), c.visits) << c.name;
        EXPECT_EQ(contents.journalUsable, c.usable) << c.name;
        EXPECT_EQ(contents.journalProblem.has_value(), c.problem) << c.name;
        EXPECT_EQ(contents.generation, generation) << c.name;
    }
    EXPECT_THROW(decodeHistoryFiles("{\"visits\":[]}", std::nullopt), std::exception) << "no generation";
    EXPECT_THROW(decodeHistoryFiles(whole.substr(0, whole.size() / 2), std::nullopt), std::exception);
}

// A save writes a new profile's visits whole (0600), then appends one line for a visit, and writes
// them whole again once the journal passes its bound, under a new generation.
TEST(HistoryFiles, SavesAppendAndWriteWholePastTheBound) {
    test::TempDir folder;
    HistoryFiles files(folder.path(), 600);
    Profile profile;
    profile.history = VisitHistory(visitsNumbered(0, 10));
    auto wholeFile = wholeHistoryFile(folder.path(), profile.id);
    auto journalFile = historyJournalFile(folder.path(), profile.id);

    auto first = snapshotOf(profile);
    auto write = files.prepareWrites(first);
    ASSERT_TRUE(write);
    EXPECT_EQ(first.profiles[0].history.size(), 10u) << "the session keeps them until the file holds them";
    write();
    EXPECT_EQ(historyFileMode(wholeFile), 0600u);
    EXPECT_EQ(historyFileMode(journalFile), 0600u);
    files.leaveOutFiledVisits(first);
    EXPECT_TRUE(first.profiles[0].history.empty()) << "now the file holds them";

    auto unchanged = snapshotOf(profile);
    EXPECT_FALSE(files.prepareWrites(unchanged)) << "nothing changed";
    EXPECT_TRUE(unchanged.profiles[0].history.empty());

    auto wholeText = readFile(wholeFile);
    std::size_t appended = 0;
    for (int n = 0; n < 8; ++n) {
        addVisit(profile, visitNumber(50 + n));
        auto snapshot = snapshotOf(profile);
        auto visitWrite = files.prepareWrites(snapshot);
        ASSERT_TRUE(visitWrite);
        auto before = readFile(journalFile).size();
        visitWrite();
        auto after = readFile(journalFile).size();
        if (after > before) {
            ++appended;
            EXPECT_TRUE(snapshot.profiles[0].history.empty()) << "a visit leaves the session alone";
            EXPECT_EQ(readFile(wholeFile), wholeText) << "an append leaves the whole file alone";
        } else {
            EXPECT_NE(readFile(wholeFile), wholeText) << "written whole again";
            wholeText = readFile(wholeFile);
        }
        EXPECT_EQ(readBack(folder.path(), profile.id), profile.history.visits()) << "after visit " << n;
    }
    EXPECT_GT(appended, 0u);
    EXPECT_LT(appended, 8u) << "the bound made it write them whole";
}

// A visit the user or an extension removes leaves the disk at that save: no journal line of an
// earlier insert may still hold its address. Cutting the oldest visit at the history's limit is
// no such removal and is only appended.
TEST(HistoryFiles, ARemovedVisitLeavesTheFilesAtOnceWhileTheLimitsCutIsAppended) {
    test::TempDir folder;
    HistoryFiles files(folder.path(), 1 << 20);
    Profile profile;
    profile.history = VisitHistory(visitsNumbered(0, 5));
    auto journalFile = historyJournalFile(folder.path(), profile.id);
    auto wholeFile = wholeHistoryFile(folder.path(), profile.id);
    auto save = [&] {
        auto snapshot = snapshotOf(profile);
        auto write = files.prepareWrites(snapshot);
        ASSERT_TRUE(write);
        write();
    };
    save();
    addVisit(profile, visitNumber(77));
    save();
    // Its title, as the files' JSON holds it (addresses are written with escaped slashes).
    const std::string secret = "page 77";
    ASSERT_NE(readFile(journalFile).find(secret), std::string::npos) << "the visit was appended";

    profile.history.resize(profile.history.size() - 1);
    auto wholeBefore = readFile(wholeFile);
    save();
    EXPECT_EQ(readFile(wholeFile), wholeBefore) << "a cut at the limit is only appended";

    profile.history.eraseIf([&](const Visit& visit) { return visit.title == secret; });
    save();
    EXPECT_EQ(readFile(journalFile).find(secret), std::string::npos);
    EXPECT_EQ(readFile(wholeFile).find(secret), std::string::npos);
    EXPECT_EQ(readBack(folder.path(), profile.id), profile.history.visits());
}

// A crash between the whole file and its fresh journal leaves the old journal, which names the
// generation before: it is ignored, and the whole file holds all it said.
TEST(HistoryFiles, ACrashBetweenTheWholeFileAndTheJournalKeepsEveryVisit) {
    test::TempDir folder;
    HistoryFiles files(folder.path(), 300);
    Profile profile;
    profile.history = VisitHistory(visitsNumbered(0, 4));
    auto snapshot = snapshotOf(profile);
    files.prepareWrites(snapshot)();
    int crashes = 0;
    std::vector<Visit> saved;
    files.setBetweenWholeAndJournal([&](const Uuid& id) {
        ++crashes;
        EXPECT_EQ(readBack(folder.path(), id), saved) << "what a crash here leaves";
    });
    for (int n = 0; n < 6; ++n) {
        addVisit(profile, visitNumber(20 + n));
        saved = profile.history.visits();
        auto next = snapshotOf(profile);
        files.prepareWrites(next)();
    }
    EXPECT_GT(crashes, 0) << "the journal's bound made it write whole";
    EXPECT_EQ(readBack(folder.path(), profile.id), profile.history.visits());
}

// A failed append (the journal gone) does not lose the history: the session carries the visits
// again, and the next save writes the files whole.
TEST(HistoryFiles, AFailedAppendIsFollowedByAWholeWrite) {
    test::TempDir folder;
    HistoryFiles files(folder.path());
    Profile profile;
    profile.history = VisitHistory(visitsNumbered(0, 4));
    auto first = snapshotOf(profile);
    files.prepareWrites(first)();
    std::filesystem::remove(historyJournalFile(folder.path(), profile.id));

    addVisit(profile, visitNumber(30));
    auto failing = snapshotOf(profile);
    files.prepareWrites(failing)();
    auto session = snapshotOf(profile);
    files.leaveOutFiledVisits(session);
    EXPECT_EQ(session.profiles[0].history.size(), 5u) << "the session keeps the visits";

    auto next = snapshotOf(profile);
    auto rewrite = files.prepareWrites(next);
    ASSERT_TRUE(rewrite);
    rewrite();
    EXPECT_EQ(readBack(folder.path(), profile.id), profile.history.visits());
}

// A damaged whole file is copied aside and told; the history starts from what the session held.
// A damaged journal line keeps the lines before it and is copied aside too.
TEST(HistoryFiles, ADamagedFileIsCopiedAsideAndTold) {
    test::TempDir folder;
    auto id = Uuid::make();
    writeFileAtomically(wholeHistoryFile(folder.path(), id), "{\"generation\":", 0600);
    VisitHistory history(visitsNumbered(0, 2));
    std::optional<std::string> problem;
    auto loaded = readHistoryFiles(folder.path(), id, "home", history, problem);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->appendable);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->rfind("The history of “home” couldn’t be read. A backup was retained: history-unreadable-", 0),
              0u)
        << *problem;
    EXPECT_EQ(history.size(), 2u);
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().rfind("history-unreadable-", 0) == 0) {
            ++copies;
            EXPECT_EQ(readFile(entry.path()), "{\"generation\":");
        }
    EXPECT_EQ(copies, 1);

    auto generation = Uuid::make();
    writeFileAtomically(wholeHistoryFile(folder.path(), id), encodeWholeHistory(generation, visitsNumbered(0, 3)),
                        0600);
    VisitHistoryChange change{.kind = VisitHistoryChange::Kind::insert, .index = 0, .visits = {visitNumber(9)}};
    writeFileAtomically(historyJournalFile(folder.path(), id),
                        encodeJournalStart(generation) + encodeJournalLines({change}) + "garbage\n", 0600);
    problem.reset();
    loaded = readHistoryFiles(folder.path(), id, "home", history, problem);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->appendable);
    EXPECT_EQ(history.size(), 4u);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("history-unreadable-"), std::string::npos) << *problem;

    VisitHistory none;
    problem.reset();
    EXPECT_FALSE(readHistoryFiles(folder.path(), Uuid::make(), "other", none, problem));
    EXPECT_FALSE(problem);
}

// A long history read on a worker, as a launch reads it, whether its texts are short or long
// and its file small or megabytes: every visit comes back as written, in order, the journal's
// before the whole file's, and the files can be appended to.
TEST(HistoryFiles, ALongHistoryReadsBackAsWritten) {
    struct Case {
        const char* name;
        int visits;
        std::string title;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"short texts", 3'000, "t", "/"},
        {"the limit, usual texts", static_cast<int>(historyLimit), "a page about building a browser, café ",
         "/wiki/Page?from=history&n="},
        {"the limit, long texts", static_cast<int>(historyLimit), std::string(150, 'x') + "東京 ",
         "/" + std::string(200, 'p') + "?n="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const auto id = Uuid::make(), generation = Uuid::make(), session = Uuid::make();
        std::vector<Visit> visits;
        visits.reserve(static_cast<std::size_t>(c.visits));
        for (int n = 0; n < c.visits; ++n) {
            auto visit = visitNumber(n);
            visit.title = c.title + std::to_string(n);
            visit.address = "https://example.com" + c.path + std::to_string(n);
            visit.count = 1 + n % 3;
            if (n % 2) visit.sessionID = session;
            visits.push_back(std::move(visit));
        }
        // The newest visit came after the whole file was written.
        VisitHistoryChange change{.kind = VisitHistoryChange::Kind::insert, .index = 0, .visits = {visits.front()}};
        writeFileAtomically(wholeHistoryFile(folder.path(), id),
                            encodeWholeHistory(generation, std::vector<Visit>(visits.begin() + 1, visits.end())),
                            0600);
        writeFileAtomically(historyJournalFile(folder.path(), id),
                            encodeJournalStart(generation) + encodeJournalLines({change}), 0600);
        VisitHistory history;
        std::optional<std::string> problem;
        std::optional<LoadedHistoryFile> loaded;
        std::thread([&] { loaded = readHistoryFiles(folder.path(), id, "home", history, problem); }).join();
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(problem) << *problem;
        EXPECT_TRUE(loaded->appendable);
        ASSERT_EQ(history.size(), visits.size());
        EXPECT_TRUE(history.visits() == visits);
    }
}

// The whole file is read by a reader made for its writer's form, falling back on the general
// JSON reader for anything else: both must make the same of every text, written by the writer
// or not, whole or damaged.
TEST(HistoryFiles, TheShapedReaderReadsEveryTextAsTheGeneralOneDoes) {
    const std::string generation = "\"generation\":\"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\"";
    const std::string id = "\"id\":\"11111111-2222-3333-4444-555555555555\"";
    const std::string session = "\"sessionID\":\"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\"";
    auto visit = [&](const std::string& title, const std::string& address, const std::string& date = "700000000.5",
                     const std::string& count = "2", bool withSession = true) {
        return "{" + id + ",\"title\":" + title + ",\"address\":" + address + ",\"date\":" + date +
               ",\"count\":" + count + (withSession ? "," + session : "") + "}";
    };
    auto file = [&](const std::string& visits) { return "{" + generation + ",\"visits\":[" + visits + "]}"; };
    const std::string plain = visit("\"a page\"", "\"https:\\/\\/example.com\\/a\"");

    Visit odd = visitNumber(1);
    odd.title = "quotes \" and \\ backslashes, a tab\t, a bell \x07, é, 😀 and a NUL \0 inside"s;
    odd.address = "https://example.com/ünïcode?q=\"x\"";
    odd.sessionID.reset();
    Visit unstorable = visitNumber(2);
    unstorable.address = "https://user:secret@example.com/";
    std::string longTitle(5000, 't');
    auto escapedSlashes = [](int count) {
        std::string text;
        for (int n = 0; n < count; ++n) text += "a\\/";
        return text;
    };

    const std::vector<std::string> texts = {
        encodeWholeHistory(Uuid::make(), visitsNumbered(0, 20)),
        encodeWholeHistory(Uuid::make(), {odd, unstorable, visitNumber(3)}),
        encodeWholeHistory(Uuid::make(), {}),
        file(plain + ",{}," + plain),
        file(visit("\"\"", "\"\"", "0", "0", false)),
        file(visit("\"escaped \\u00e9 \\ud83d\\ude00 \\b\\f\\n\\r\\t\\/\\\"\"", "\"a\"")),
        file(visit("\"tab\\there \\\"quoted\\\" back\\\\slash \\/ \\b\\f\\n\\r\"", "\"b\"")),
        file(visit("\"ends in an escape \\/\"", "\"\\/\\/\\/\"")),
        file(visit("\"" + escapedSlashes(16) + "\"", "\"" + escapedSlashes(17) + "\"")),
        file(visit("\"\\/é after an escape\"", "\"\\/\\u00e9\"")),
        file(visit("\"" + longTitle + "\"", "\"https:\\/\\/example.com\\/" + std::string(70000, 'x') + "\"")),
        // Numbers in every form JSON allows, and some it doesn't.
        file(visit("\"a\"", "\"b\"", "-0")),
        file(visit("\"a\"", "\"b\"", "7e8", "3.0")),
        file(visit("\"a\"", "\"b\"", "1E-400", "-5")),
        file(visit("\"a\"", "\"b\"", "123456789012345678901234567890", "9223372036854775807")),
        file(visit("\"a\"", "\"b\"", "1e400")),
        file(visit("\"a\"", "\"b\"", "01")),
        file(visit("\"a\"", "\"b\"", "1.", "2")),
        file(visit("\"a\"", "\"b\"", "1", "9223372036854775808")),
        file(visit("\"a\"", "\"b\"", "1", "2.5")),
        // Decimals read by their digits, and those too long or too fine for it.
        file(visit("\"a\"", "\"b\"", "789012345.123456") + "," + visit("\"a\"", "\"b\"", "-0.0") + "," +
             visit("\"a\"", "\"b\"", "0.1") + "," + visit("\"a\"", "\"b\"", "-123.4567890123456") + "," +
             visit("\"a\"", "\"b\"", "9007199254740992.0") + "," + visit("\"a\"", "\"b\"", "900719925474099.3") +
             "," + visit("\"a\"", "\"b\"", "9007199254740993.5") + "," +
             visit("\"a\"", "\"b\"", "0.0000000000000000000001") + "," +
             visit("\"a\"", "\"b\"", "0.00000000000000000000001") + "," + visit("\"a\"", "\"b\"", "1.5e3")),
        file(visit("\"a\"", "\"b\"", "-0.5") + "," + visit("\"a\"", "\"b\"", "0.5E1") + "," +
             visit("\"a\"", "\"b\"", "12.0e-1") + "," + visit("\"a\"", "\"b\"", "1234567890.123456789") + "," +
             visit("\"a\"", "\"b\"", "00.5")),
        file(visit("\"a\"", "\"b\"", "-.5")),
        // Counts read by their digits, and those too long for it.
        file(visit("\"a\"", "\"b\"", "1", "-0") + "," + visit("\"a\"", "\"b\"", "1", "0") + "," +
             visit("\"a\"", "\"b\"", "1", "123456789012345678") + "," +
             visit("\"a\"", "\"b\"", "1", "1234567890123456789") + "," +
             visit("\"a\"", "\"b\"", "1", "-9223372036854775808")),
        file(visit("\"a\"", "\"b\"", "1", "1e2")),
        file(visit("\"a\"", "\"b\"", "1", "00")),
        file(visit("\"a\"", "\"b\"", "1", "-")),
        file(visit("\"a\"", "\"b\"", "1", "12345678901234567890")),
        // Another writer's layout of the same visits.
        "\xEF\xBB\xBF" + file(plain),
        file(plain) + "\n",
        file(plain) + std::string("\0\0\0", 3),
        file(plain) + std::string("\0", 1) + "anything after a NUL byte",
        file(plain + "," + plain).insert(70, std::string("\0", 1)),
        file(plain + "," + plain).insert(200, std::string("\0", 1)),
        // Sessions repeated, changed, and back again.
        file(plain + "," + plain + "," +
             visit("\"a\"", "\"b\"").replace(visit("\"a\"", "\"b\"").find("AAAAAAAA"), 8, "ABABABAB") + "," +
             plain + "," + visit("\"a\"", "\"b\"", "1", "1", false) + "," + plain),
        "{ " + generation + ", \"visits\": [ " + plain + " ] }",
        "{\"visits\":[" + plain + "]," + generation + "}",
        file("{\"title\":\"a\"," + id + ",\"address\":\"b\",\"date\":1,\"count\":1}"),
        file(visit("\"a\"", "\"b\"").insert(1, "\"title\":\"first\",")),
        file("{" + id + ",\"title\":\"a\",\"address\":\"b\",\"date\":1,\"count\":1,\"sessionID\":null}"),
        file("{" + id + ",\"title\":\"a\",\"address\":\"b\",\"date\":1,\"count\":1,\"extra\":[1]}"),
        file("{\"id\":\"11111111-2222-3333-4444-55555555555g\",\"title\":\"a\",\"address\":\"b\",\"date\":1,\"count\":1}"),
        file("{\"id\":\"\\u0031" + std::string("1111111-2222-3333-4444-555555555555\"") +
             ",\"title\":\"a\",\"address\":\"b\",\"date\":1,\"count\":1}"),
        file("{\"title\":\"a\"}"),
        file("null"),
        // Damaged texts.
        file(visit("\"a raw \x01 control\"", "\"b\"")),
        file(visit("\"a lone \\ud83d surrogate\"", "\"b\"")),
        file(visit("\"a lone \\ude00 low one\"", "\"b\"")),
        file(visit("\"\\x\"", "\"b\"")),
        file(visit("\"broken \xC3 UTF-8\"", "\"b\"")),
        file(plain).substr(0, 100),
        file(plain).substr(0, file(plain).find("\\/") + 1),
        file(visit("\"a \\/ never closed", "\"b\"")),
        file(plain + ","),
        file(plain) + "x",
        file(plain) + "}",
        "",
        "[]",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 200));
        std::optional<HistoryFileContents> general, shaped;
        std::string generalError, shapedError;
        try {
            general = decodeHistoryFiles(text, std::nullopt, HistoryFileReading::general);
        } catch (const std::exception& e) {
            generalError = e.what();
        }
        try {
            shaped = decodeHistoryFiles(text, std::nullopt, HistoryFileReading::shaped);
        } catch (const std::exception& e) {
            shapedError = e.what();
        }
        EXPECT_EQ(shapedError, generalError);
        // The writer's own texts all read.
        if (&text < &texts[3]) {
            EXPECT_TRUE(general.has_value()) << generalError;
        }
        ASSERT_EQ(shaped.has_value(), general.has_value());
        if (!general) continue;
        EXPECT_EQ(shaped->generation, general->generation);
        EXPECT_EQ(shaped->visits, general->visits);
        EXPECT_EQ(shaped->exact, general->exact);
        for (std::size_t i = 0; i < general->visits.size(); ++i)
            EXPECT_EQ(std::signbit(shaped->visits[i].date.secondsSinceReferenceDate),
                      std::signbit(general->visits[i].date.secondsSinceReferenceDate));
    }
}
