/*
 * Takes the ad blocker through starts and updates, with fakes for the store of compiled lists, the
 * downloads and the queues. A start cuts the domains into chunks, looks them up by an identifier
 * made from their contents, compiles what is missing and publishes the lists together. An update
 * downloads a filter list, compiles and publishes it, and then saves its domains. settle() passes
 * work between the two queues until nothing is left, while held lookups, compiles and downloads
 * let a test stop in between. The store and the saved file outlast a blocker, so a second blocker
 * in one test acts as a later launch.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "core/base/AtomicFile.h"
#include "core/base/UrlValue.h"
#include "core/privacy/ContentBlocker.h"
#include "core/privacy/ContentRules.h"
#include "support/FakeContentRuleStore.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"

using namespace mirl;
using test::FakeContentRuleStore;
using test::FakeRuleList;

namespace {

std::vector<std::string> hosts(std::size_t count, const std::string& suffix = ".example.com") {
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back("host" + std::to_string(i) + suffix);
    return out;
}

// An update saves its domains in string order, where "host10" comes before "host2". Names counted
// up by hosts() have to be sorted before they are compared with such a file.
std::vector<std::string> sorted(std::vector<std::string> domains) {
    std::sort(domains.begin(), domains.end());
    return domains;
}

std::string lines(const std::vector<std::string>& domains) {
    std::string text;
    for (const auto& domain : domains) text += domain + "\n";
    return text;
}

// A filter list text of block rules for `domains`.
std::string filterList(const std::vector<std::string>& domains) {
    std::string text = "! Title: test list\n";
    for (const auto& domain : domains) text += "||" + domain + "^\n";
    return text;
}

// The list must not be null. The cast is made to a reference, so a list of another type throws
// instead of giving null.
const FakeRuleList& fake(const ContentRuleListRef& list) { return dynamic_cast<const FakeRuleList&>(*list); }

class Blocker : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    test::ManualBackgroundQueue background;
    FakeContentRuleStore store;
    test::MemoryUserDefaults defaults;
    test::TempDir folder;
    // The text of the shipped list, or no value for a file that isn't there. Its two domains are
    // the count of 2 that later tests expect when the shipped list is in use.
    std::optional<std::string> shipped = std::string("ads.example.com\ntracker.example.net\n");
    // The downloads asked for, each answered when the test says so.
    std::vector<std::pair<Url, AssetTransfer::Completion>> downloads;

    std::filesystem::path savedFile() const { return folder / "config" / "mirl" / ContentBlocker::savedListFileName; }

    // Makes a blocker on the fixture's own services, which it reaches by pointer, so it must not
    // outlive the fixture. Blockers made in one test share the store, the settings and the saved
    // file.
    std::unique_ptr<ContentBlocker> make() {
        ContentBlocker::Services services;
        services.mainQueue = &queue;
        services.background = &background;
        services.store = &store;
        services.defaults = &defaults;
        // Reads `shipped` when it is called, so a test can still change the list after the blocker
        // is made.
        services.builtInList = [this] { return shipped; };
        services.savedListFile = savedFile();
        // Keeps the completion and answers nothing, so a download stays open until the test calls
        // it. The pointer returned is empty because there is no real transfer behind it.
        services.fetch = [this](const Url& url, AssetTransfer::Completion completion) {
            downloads.emplace_back(url, std::move(completion));
            return std::shared_ptr<AssetTransfer>();
        };
        return std::make_unique<ContentBlocker>(std::move(services));
    }

    // Background jobs can post to the main queue and the other way round, so one pass isn't
    // enough. The loop ends when the background had nothing to run right after the main queue was
    // emptied, which means both are empty.
    void settle() {
        do queue.runUntilIdle();
        while (background.runAll() > 0);
    }

    // Starts the blocker and runs everything it waits for; true when it became ready. `ready`
    // follows the last start afterwards.
    bool start(ContentBlocker& blocker, ContentBlocker::CompileGate mayCompile = {}) {
        // Each start gets a flag of its own, shared with its callback. A late callback from an
        // earlier blocker then sets the old flag and not the one being watched.
        ready = std::make_shared<bool>(false);
        blocker.start([ready = ready] { *ready = true; }, std::move(mayCompile));
        settle();
        return *ready;
    }
    std::shared_ptr<bool> ready;

    // The index counts the downloads of the whole test, not those of one blocker: a second
    // blocker's first download can be number 1. A number not reached yet throws.
    void answer(std::size_t index, AssetResult result) {
        downloads.at(index).second(std::move(result));
        settle();
    }
};

}  // namespace

TEST(ContentRuleChunks, CutTheListInOrderAndNameEachChunkByItsDomains) {
    struct Case {
        std::size_t domains;
        std::vector<std::size_t> sizes;
    };
    // The size is 35,000, so 70,001 domains make 35,000 + 35,000 + 1. An empty list makes no chunk
    // at all, not one empty chunk.
    const Case cases[] = {{0, {}}, {1, {1}}, {35000, {35000}}, {35001, {35000, 1}}, {70001, {35000, 35000, 1}}};
    for (const auto& c : cases) {
        auto domains = hosts(c.domains);
        auto chunks = contentRuleChunks(domains, ContentBlocker::chunkSize);
        std::vector<std::size_t> sizes;
        for (auto chunk : chunks) sizes.push_back(chunk.size());
        EXPECT_EQ(sizes, c.sizes) << c.domains;
        if (!chunks.empty()) {
            // The last domain must come last in the last chunk, so nothing is lost or moved at the
            // end.
            EXPECT_EQ(chunks.back().back(), domains.back());
        }
    }

    // The first 20 hex digits of the SHA-256 of the domains joined with LF, none after the last.
    const std::vector<std::string> one{"example.com"}, two{"a.com", "b.com"}, swapped{"b.com", "a.com"};
    EXPECT_EQ(contentRuleListIdentifier(one), "mirl-adguard-v2-a379a6f6eeafb9a55e37");
    EXPECT_EQ(contentRuleListIdentifier(two), "mirl-adguard-v2-643baa4dba41515c8872");
    // The same two domains the other way round get another identifier, so a change of order alone
    // counts as a different list.
    EXPECT_EQ(contentRuleListIdentifier(swapped), "mirl-adguard-v2-e082025568ebb244e8cf");
    // The prefix has 16 characters and the hash part 20.
    EXPECT_EQ(contentRuleListIdentifier(two).size(), 36u);
    // Two chunks with the same domains in the same order share their identifier.
    auto repeated = hosts(3);
    // A copy is needed because a vector can't be given a range of its own elements to insert.
    const auto first = repeated;
    repeated.insert(repeated.end(), first.begin(), first.end());
    // Cutting at 3 falls exactly on the repeat, so both chunks hold the same three domains.
    auto chunks = contentRuleChunks(repeated, 3);
    EXPECT_EQ(contentRuleListIdentifier(chunks[0]), contentRuleListIdentifier(chunks[1]));
}

TEST_F(Blocker, StartsFromTheShippedListAndFindsItsCompiledListsAgainLater) {
    // Lines as written: blank ones skipped, spaces kept, only LF ends a line.
    shipped = "a.example.com\n\n  spaced.example.com \nx.example.com\r\ny.example.com\n";
    auto blocker = make();
    EXPECT_TRUE(start(*blocker));
    ASSERT_EQ(blocker->ruleLists->size(), 1u);
    EXPECT_EQ(blocker->domainCount.get(), 4u);
    EXPECT_EQ(fake(blocker->ruleLists.get()[0]).rules, 4u);
    // The identifier is the proof of how the lines were read: it matches only if the spaces and
    // the "\r" are still part of the domains.
    EXPECT_EQ(fake(blocker->ruleLists.get()[0]).identifier,
              contentRuleListIdentifier(std::vector<std::string>{"a.example.com", "  spaced.example.com ",
                                                                 "x.example.com\r", "y.example.com"}));
    EXPECT_EQ(store.compiled.size(), 1u);
    EXPECT_FALSE(blocker->error->has_value());

    // The next launch compiles nothing: every chunk is found by its identifier.
    auto later = make();
    EXPECT_TRUE(start(*later));
    EXPECT_EQ(store.compiled.size(), 1u);
    // One lookup for each of the two launches, while the compile count stays at the one of the
    // first.
    EXPECT_EQ(store.lookUps.size(), 2u);
    EXPECT_EQ(later->ruleLists.get(), blocker->ruleLists.get());
}

TEST_F(Blocker, ASavedListCountsOnlyWithMoreThanAThousandDomains) {
    struct Case {
        std::size_t saved;
        std::size_t active;
    };
    // With 1000 saved domains the shipped two are used, and from 1001 the saved ones are.
    for (const auto& c : {Case{1000, 2}, Case{1001, 1001}, Case{70001, 70001}}) {
        writeSavedBlockerDomains(savedFile(), hosts(c.saved, ".saved.test"));
        auto blocker = make();
        EXPECT_TRUE(start(*blocker));
        EXPECT_EQ(blocker->domainCount.get(), c.active) << c.saved;
        // Rounds up to whole chunks: 70,001 + 34,999 = 105,000, which makes 3, and 2 + 34,999 =
        // 35,001 makes 1.
        EXPECT_EQ(blocker->ruleLists->size(), (c.active + ContentBlocker::chunkSize - 1) / ContentBlocker::chunkSize);
    }
    // A file that isn't a list of domains is set aside and the shipped list used.
    writeFileAtomically(savedFile(), "{\"not\": \"a list\"}");
    auto blocker = make();
    EXPECT_TRUE(start(*blocker));
    EXPECT_EQ(blocker->domainCount.get(), 2u);
    // The start has moved the bad file out of the way, so a later launch doesn't run into it
    // again.
    EXPECT_FALSE(std::filesystem::exists(savedFile()));
    EXPECT_FALSE(readSavedBlockerDomains(savedFile()).has_value());
}

TEST_F(Blocker, AStartThatFailsSaysSoAndPublishesNothing) {
    struct Case {
        std::optional<std::string> shipped;
        bool failsCompiles;
        bool answersEmpty;
        const char* error;
    };
    const Case cases[] = {
        {std::nullopt, false, false,
         "Ad blocking could not start: The file “adblock-domains.txt” couldn’t be opened because there is no such file."},
        {std::string("bad\xff\n"), false, false,
         "Ad blocking could not start: The file “adblock-domains.txt” couldn’t be opened using text encoding Unicode "
         "(UTF-8)."},
        {std::string("a.example.com\n"), true, false, "Ad blocking could not start: the rules are broken"},
        {std::string("a.example.com\n"), false, true,
         "Ad blocking could not start: The data couldn’t be written because it isn’t in the correct format."},
    };
    // A saved list doesn't stand in for a missing shipped one.
    writeSavedBlockerDomains(savedFile(), hosts(1001));
    for (const auto& c : cases) {
        shipped = c.shipped;
        // The saved list is there for the first row alone. Left in place, its 1001 domains would
        // be used instead of the text the other rows are about.
        if (c.shipped) std::filesystem::remove(savedFile());
        store.failsCompiles = c.failsCompiles;
        store.answersEmpty = c.answersEmpty;
        auto blocker = make();
        // A failed start still reports ready, so what waits for the blocker isn't held up forever.
        EXPECT_TRUE(start(*blocker));
        EXPECT_EQ(blocker->error.get(), std::optional<std::string>(c.error));
        EXPECT_TRUE(blocker->ruleLists->empty());
        EXPECT_EQ(blocker->domainCount.get(), 0u);
    }
}

// A start asks for every chunk before any answer comes, so the answers don't each wait for a turn
// of a busy main thread; however they come back, the missing chunks compile and the lists publish
// in chunk order.
TEST_F(Blocker, LooksEveryChunkUpAtOnceAndKeepsChunkOrderWhateverOrderTheAnswersComeIn) {
    shipped = lines(hosts(70001));
    auto domains = hosts(70001);
    auto chunks = contentRuleChunks(domains, ContentBlocker::chunkSize);
    // The first and last chunk are put into the store beforehand, which leaves the middle one to
    // be compiled.
    for (std::size_t index : {0u, 2u}) {
        auto list =
            std::make_shared<FakeRuleList>(contentRuleListIdentifier(chunks[index]), chunks[index].size());
        store.stored[list->identifier] = list;
    }
    store.holdsLookUps = true;
    auto blocker = make();
    // Not ready yet, because the lookups are held and none has been answered.
    EXPECT_FALSE(start(*blocker));
    ASSERT_EQ(store.lookUps.size(), 3u) << "every chunk is asked for before an answer";
    for (std::size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(store.lookUps[i], contentRuleListIdentifier(chunks[i]));
    // The answers are given last chunk first, and compiling must not begin until the third one is
    // in.
    for (std::size_t index : {2u, 1u, 0u}) {
        EXPECT_TRUE(store.compiled.empty()) << "compiles before the last answer";
        store.answerHeldLookUp(index);
        settle();
    }
    EXPECT_EQ(store.compiled, std::vector<std::string>{contentRuleListIdentifier(chunks[1])});
    EXPECT_TRUE(*ready);
    ASSERT_EQ(blocker->ruleLists->size(), 3u);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(fake(blocker->ruleLists.get()[i]).identifier, contentRuleListIdentifier(chunks[i])) << i;
}

// Ready means the lists are there: a page that waits for it is never shown unfiltered. What has to
// be compiled begins only when the gate lets it, so that a first start can draw its window first.
TEST_F(Blocker, BecomesReadyOnceWhatItCompiledIsPublished) {
    shipped = lines(hosts(70001));
    // One chunk was compiled by an earlier run; a failed lookup counts as missing.
    auto domains = hosts(70001);
    auto chunks = contentRuleChunks(domains, ContentBlocker::chunkSize);
    // The middle chunk is the one already there, so the lists that get compiled have to be placed
    // on either side of it.
    const auto found = std::make_shared<FakeRuleList>(contentRuleListIdentifier(chunks[1]), 35000);
    store.stored[found->identifier] = found;
    store.holdsCompiles = true;
    auto blocker = make();
    int published = 0;
    blocker->listsPublished.connect([&] { ++published; });
    std::function<void()> letCompile;

    // The gate is handed the function that goes on with compiling. It is kept here and not called,
    // as a program would do while its window isn't drawn yet.
    EXPECT_FALSE(start(*blocker, [&](std::function<void()> next) { letCompile = std::move(next); }));
    EXPECT_EQ(store.lookUps.size(), 3u);
    ASSERT_TRUE(letCompile);
    // The lookups are done but no compile has been asked for, since the gate hasn't let it
    // through.
    EXPECT_TRUE(store.held.empty());
    letCompile();
    settle();
    ASSERT_EQ(store.held.size(), 1u);
    EXPECT_TRUE(blocker->ruleLists->empty());
    store.finishHeld(0);
    settle();
    // The chunks compile one after the other: the third is asked for when the first is finished.
    // Finished entries stay in `held`, so the numbers keep counting up.
    ASSERT_EQ(store.held.size(), 2u);
    // Two of the three lists exist by now, but nothing is published until the set is complete.
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(*ready);
    store.finishHeld(1);
    settle();
    EXPECT_TRUE(*ready);
    ASSERT_EQ(blocker->ruleLists->size(), 3u);
    EXPECT_EQ(blocker->ruleLists.get()[1], found);
    EXPECT_EQ(fake(blocker->ruleLists.get()[2]).rules, 1u);
    EXPECT_EQ(blocker->domainCount.get(), 70001u);
    // The three lists came out in a single signal, not one for each.
    EXPECT_EQ(published, 1);

    // Found again by lookup: ready at once, and the gate isn't asked.
    auto later = make();
    bool asked = false;
    EXPECT_TRUE(start(*later, [&](std::function<void()> next) {
        asked = true;
        next();
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(later->ruleLists->size(), 3u);
}

// A first start takes the lists the program brings compiled: with all of them it is ready at
// once, without compiling or asking the gate; a seeded list the engine can't read compiles.
TEST_F(Blocker, AFirstStartSeedsTheListsTheProgramBringsCompiledAndCompilesOnlyTheRest) {
    shipped = lines(hosts(70001));
    auto domains = hosts(70001);
    auto chunks = contentRuleChunks(domains, ContentBlocker::chunkSize);
    std::vector<std::shared_ptr<FakeRuleList>> brought;
    for (auto chunk : chunks) {
        brought.push_back(std::make_shared<FakeRuleList>(contentRuleListIdentifier(chunk), chunk.size()));
        // What the store has here stands for the lists that come with the program, found by the
        // same identifiers.
        store.shipped[brought.back()->identifier] = brought.back();
    }
    auto blocker = make();
    bool asked = false;
    EXPECT_TRUE(start(*blocker, [&](std::function<void()> next) {
        asked = true;
        next();
    }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(store.compiled.empty());
    EXPECT_EQ(store.seeds.size(), 3u);
    ASSERT_EQ(blocker->ruleLists->size(), 3u);
    // These are the very objects that were brought, which shows that none was compiled anew.
    for (std::size_t i = 0; i < brought.size(); ++i) EXPECT_EQ(blocker->ruleLists.get()[i], brought[i]) << i;
    EXPECT_FALSE(blocker->error->has_value());

    // Another profile folder: the second chunk seeds a list of another engine's version (it
    // doesn't look up), the third doesn't come with the program.
    store.stored.clear();
    store.seeds.clear();
    // A null entry is a list that can be seeded but not read, an erased one isn't there to seed.
    // Both have to end in a compile.
    store.shipped[brought[1]->identifier] = nullptr;
    store.shipped.erase(brought[2]->identifier);
    std::function<void()> letCompile;
    auto other = make();
    EXPECT_FALSE(start(*other, [&](std::function<void()> next) { letCompile = std::move(next); }));
    EXPECT_TRUE(store.compiled.empty());
    ASSERT_TRUE(letCompile);
    letCompile();
    settle();
    EXPECT_TRUE(*ready);
    EXPECT_EQ(store.compiled, (std::vector<std::string>{brought[1]->identifier, brought[2]->identifier}));
    ASSERT_EQ(other->ruleLists->size(), 3u);
    // The first chunk is still the list that was brought. The other two are compiled, with 35,000
    // rules and 1.
    EXPECT_EQ(other->ruleLists.get()[0], brought[0]);
    EXPECT_EQ(fake(other->ruleLists.get()[1]).rules, 35000u);
    EXPECT_EQ(fake(other->ruleLists.get()[2]).rules, 1u);
}

TEST_F(Blocker, UpdatesFromTheFilterListAndSavesIt) {
    auto blocker = make();
    ASSERT_TRUE(start(*blocker));
    auto before = blocker->ruleLists.get();
    bool done = false;
    blocker->update([&] { done = true; });
    EXPECT_TRUE(blocker->updating.get());
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].first.absoluteString(), "https://adguardteam.github.io/AdGuardSDNSFilter/Filters/filter.txt");

    // A second update while one runs changes nothing.
    bool second = false;
    blocker->update([&] { second = true; });
    // The completion of the refused update is called at once, so being called doesn't mean that a
    // new list is active.
    EXPECT_TRUE(second);
    EXPECT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(blocker->updating.get());

    // The exception line takes one of the 1002 blocked domains away. That leaves 1001, just above
    // the 1000 that an update has to exceed.
    answer(0, AssetResult::success(filterList(hosts(1002, ".ads.test")) + "@@||host5.ads.test^\n"));
    EXPECT_TRUE(done);
    EXPECT_FALSE(blocker->updating.get());
    EXPECT_FALSE(blocker->error->has_value());
    EXPECT_EQ(blocker->domainCount.get(), 1001u);
    ASSERT_EQ(blocker->ruleLists->size(), 1u);
    EXPECT_NE(blocker->ruleLists.get(), before);
    auto saved = readSavedBlockerDomains(savedFile());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->size(), 1001u);
    EXPECT_EQ(std::count(saved->begin(), saved->end(), "host5.ads.test"), 0);
    EXPECT_TRUE(std::is_sorted(saved->begin(), saved->end()));
    struct stat info {};
    ASSERT_EQ(stat(savedFile().c_str(), &info), 0);
    // Readable and writable for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The old lists went from the store; the new one stays.
    EXPECT_EQ(store.removed, std::vector<std::string>{fake(before[0]).identifier});
    EXPECT_EQ(store.stored.size(), 1u);

    // The setting names another host.
    defaults.setString("mirl.blocker.filterHost", "filters.example.org:8443");
    EXPECT_EQ(blocker->filterListURL().absoluteString(),
              "https://filters.example.org:8443/AdGuardSDNSFilter/Filters/filter.txt");
    // A slash or a question mark makes this more than a host with a port, so the setting is passed
    // over and the usual address comes back.
    defaults.setString("mirl.blocker.filterHost", "evil.test/x?");
    EXPECT_EQ(blocker->filterListURL().absoluteString(), "https://adguardteam.github.io/AdGuardSDNSFilter/Filters/filter.txt");
}

TEST_F(Blocker, AnUpdateRunsUntilItsListIsWritten) {
    auto blocker = make();
    ASSERT_TRUE(start(*blocker));
    bool done = false;
    blocker->update([&] { done = true; });
    // Answers the download directly, because answer() would settle everything and the write would
    // be done before the test could look.
    downloads.at(0).second(AssetResult::success(filterList(hosts(1001, ".new.test"))));
    // Step until the new lists are out; the list's write is then the one job left.
    while (blocker->domainCount.get() != 1001u) {
        queue.runUntilIdle();
        // Checked between the two queues, since the lists are published on the main one. Another
        // background job after that would be the write which has to be seen waiting.
        if (blocker->domainCount.get() == 1001u) break;
        ASSERT_TRUE(background.runNext());
    }
    // The new lists are already active, but the update still counts as running until they are on
    // disk.
    EXPECT_TRUE(blocker->updating.get());
    EXPECT_FALSE(done);
    EXPECT_FALSE(std::filesystem::exists(savedFile()));
    // A second update meanwhile starts nothing, so its save can't overtake this one.
    bool second = false;
    blocker->update([&] { second = true; });
    EXPECT_TRUE(second);
    EXPECT_EQ(downloads.size(), 1u);

    // Exactly one job is left, the write. Its end is reported on the main queue, which has to run
    // once more.
    ASSERT_EQ(background.runAll(), 1u);
    queue.runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(blocker->updating.get());
    EXPECT_EQ(readSavedBlockerDomains(savedFile()), sorted(hosts(1001, ".new.test")));
}

TEST_F(Blocker, AFailedUpdateLeavesThePreviousListActive) {
    // One byte above the largest size accepted.
    std::string tooLarge(ContentBlocker::largestFilterList + 1, '!');
    const std::string prefix = "Couldn’t update filters. The previous list is still active. ";
    struct Case {
        AssetResult result;
        std::string error;
    };
    // The rows reach the limits in different ways. The bytes "\xc3\x28" aren't valid UTF-8,
    // because the first needs a continuation byte after it. 1000 domains are too few, and so are
    // 1001 with one taken back by an exception.
    const Case cases[] = {
        {AssetResult::failure(std::make_exception_ptr(
             URLError(URLError::Code::cannotConnectToHost, "Could not connect to the server."))),
         prefix + "Could not connect to the server."},
        {AssetResult::failure(std::make_exception_ptr(AssetHTTPError(304, "adguardteam.github.io"))),
         prefix + "bad server response"},
        {AssetResult::failure(std::make_exception_ptr(FileReadTooLargeError())), prefix + "bad server response"},
        {AssetResult::success(tooLarge), prefix + "bad server response"},
        {AssetResult::success(filterList(hosts(1001)) + "\xc3\x28"), prefix + "bad server response"},
        {AssetResult::success(filterList(hosts(1000))), prefix + "cannot parse response"},
        {AssetResult::success(filterList(hosts(1001)) + "@@||host7.example.com^\n"), prefix + "cannot parse response"},
    };
    // The saved list is long enough to be the active one, so each failure has 1001 domains to
    // leave untouched instead of the shipped two.
    writeSavedBlockerDomains(savedFile(), hosts(1001, ".kept.test"));
    auto blocker = make();
    ASSERT_TRUE(start(*blocker));
    auto lists = blocker->ruleLists.get();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        blocker->update();
        // Each round starts one download, so the row's number is also the number of its download.
        answer(i, cases[i].result);
        EXPECT_EQ(blocker->error.get(), std::optional<std::string>(cases[i].error)) << i;
        EXPECT_FALSE(blocker->updating.get());
        EXPECT_EQ(blocker->ruleLists.get(), lists);
        EXPECT_EQ(blocker->domainCount.get(), 1001u);
        // The file still has the order it was written in here. An update that had saved would have
        // left it sorted.
        EXPECT_EQ(readSavedBlockerDomains(savedFile()), hosts(1001, ".kept.test"));
    }
    // A failed compile too; then a good update clears the error.
    store.failsCompiles = true;
    blocker->update();
    // The seven rows used downloads 0 to 6, so this one is number 7 and the next is 8.
    answer(std::size(cases), AssetResult::success(filterList(hosts(1001, ".new.test"))));
    EXPECT_EQ(blocker->error.get(), std::optional<std::string>(prefix + "the rules are broken"));
    EXPECT_EQ(blocker->ruleLists.get(), lists);
    store.failsCompiles = false;
    blocker->update();
    answer(std::size(cases) + 1, AssetResult::success(filterList(hosts(1001, ".new.test"))));
    EXPECT_FALSE(blocker->error->has_value());
    EXPECT_EQ(readSavedBlockerDomains(savedFile()), sorted(hosts(1001, ".new.test")));
}

TEST_F(Blocker, AnUpdateThatFinishesBeforeTheStartWins) {
    store.holdsCompiles = true;
    auto blocker = make();
    EXPECT_FALSE(start(*blocker));  // its chunk waits to compile
    ASSERT_EQ(store.held.size(), 1u);
    // The update is let in while the start is still compiling; it is a second update that would be
    // refused.
    blocker->update();
    answer(0, AssetResult::success(filterList(hosts(1001, ".new.test"))));
    // Entry 0 is the start's compile and entry 1 the update's.
    ASSERT_EQ(store.held.size(), 2u);
    // Finishes the update first, while the start still waits for its own compile.
    store.finishHeld(1);
    settle();
    EXPECT_EQ(blocker->domainCount.get(), 1001u);
    // The update's lists are there: what waited for the start goes on with them.
    EXPECT_TRUE(*ready);
    auto updated = blocker->ruleLists.get();
    // The start's late result is dropped.
    store.finishHeld(0);
    settle();
    EXPECT_EQ(blocker->domainCount.get(), 1001u);
    EXPECT_EQ(blocker->ruleLists.get(), updated);
    EXPECT_EQ(readSavedBlockerDomains(savedFile()), sorted(hosts(1001, ".new.test")));

    // The other way round both publish, the update last.
    store.stored.clear();
    // With the store emptied and the saved file gone, the next start falls back on the two shipped
    // domains and has to compile them.
    std::filesystem::remove(savedFile());
    auto again = make();
    EXPECT_FALSE(start(*again));
    // The two finished compiles are still counted, so this start's is entry 2 and the update's
    // will be entry 3.
    ASSERT_EQ(store.held.size(), 3u);
    again->update();
    answer(1, AssetResult::success(filterList(hosts(1002, ".newer.test"))));
    ASSERT_EQ(store.held.size(), 4u);
    store.finishHeld(2);
    settle();
    EXPECT_TRUE(*ready);
    // The start has published its two shipped domains although an update is running. The update's
    // 1002 replace them further down.
    EXPECT_EQ(again->domainCount.get(), 2u);
    store.finishHeld(3);
    settle();
    EXPECT_EQ(again->domainCount.get(), 1002u);
}

TEST_F(Blocker, CollectsOnlyItsOwnListsThatAreNotActive) {
    // Has the prefix of the blocker's own lists but belongs to no active chunk, while the other
    // name lacks the prefix. That is what decides between the two.
    const auto stale = std::make_shared<FakeRuleList>("mirl-adguard-v2-00000000000000000000", 3);
    const auto other = std::make_shared<FakeRuleList>("someone-else", 3);
    store.stored[stale->identifier] = stale;
    store.stored[other->identifier] = other;
    auto blocker = make();
    ASSERT_TRUE(start(*blocker));
    EXPECT_EQ(store.removed, std::vector<std::string>{stale->identifier});
    EXPECT_TRUE(store.stored.contains(other->identifier));
    EXPECT_TRUE(store.stored.contains(fake(blocker->ruleLists.get()[0]).identifier));

    // A start that publishes while an update still compiles leaves the store alone.
    store.removed.clear();
    store.stored[stale->identifier] = stale;
    store.holdsCompiles = true;
    // A new domain gives a chunk the store doesn't have, so the start must compile and can be
    // held.
    shipped = "new.example.com\n";
    auto busy = make();
    EXPECT_FALSE(start(*busy));
    busy->update();
    answer(0, AssetResult::success(filterList(hosts(1001, ".new.test"))));
    store.finishHeld(0);
    settle();
    // The start's one domain is active now, but clearing out old lists is left to the update that
    // is still running.
    EXPECT_EQ(busy->domainCount.get(), 1u);
    EXPECT_TRUE(store.removed.empty());
    store.finishHeld(1);
    settle();
    EXPECT_EQ(busy->domainCount.get(), 1001u);
    // The stale list, the first blocker's and the one the start compiled are gone.
    EXPECT_EQ(store.stored.size(), 2u) << "the update's list and the other program's";
}

TEST(ContentBlockerServices, WithoutAStoreStartingFinishesAtOnce) {
    ContentBlocker blocker;
    bool ready = false;
    blocker.start([&] { ready = true; });
    // The callback ran inside start(), as there is no queue here that could have run it later.
    EXPECT_TRUE(ready);
    EXPECT_TRUE(blocker.ruleLists->empty());
}
