/*
 * Runs software updates end to end against an https server on loopback, then tests the feed fetch
 * by itself. Exchange holds the server, the queue, the recording driver and an installed copy on
 * disk. A test sets feedFor and any other knobs, calls make to wire installer and manager
 * together, then check to drive one user check through the queue. Feeds are built when they are
 * read, from archives kept in memory, so announced lengths and signatures match the stored bytes
 * unless a test overrides them. The results are read from the recorded alerts and errors and from
 * the folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "core/onboarding/LegalDocument.h"
#include "core/updates/FolderUpdateInstaller.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/updates/UpdateFeedFetch.h"
#include "core/updates/UpdateSettings.h"
#include "support/HeldAnswers.h"
#include "support/HttpsLoopbackServer.h"
#include "support/MemoryUserDefaults.h"
#include "support/RecordingUpdateDriver.h"
#include "support/TempDir.h"
#include "support/UpdateArchives.h"
#include "support/WaitingMainQueue.h"

using namespace mirl;

namespace {

// A self-installed copy of mirl 1.0 in a temporary folder, updating from a feed and archives
// served over https on loopback, through the program's own transfers and installer.
struct Exchange {
    test::HttpsLoopbackServer server;
    test::WaitingMainQueue queue;
    test::MemoryUserDefaults defaults;
    test::RecordingUpdateDriver standard;
    test::SigningKey key;
    test::TempDir root;
    // Built from root, so it has to be declared after it.
    std::filesystem::path folder = root / "mirl";
    std::map<std::string, std::string> archives;  // version, bytes
    // Atomic because the server's handlers count on their own threads while the test reads the
    // total.
    std::atomic<int> feedReads{0};
    // The feed's text for each read, by its number.
    std::function<std::string(int)> feedFor;
    // How the archive is served: its bytes with a declared length, or streamed without one.
    bool streamed = false;
    // Applied as the archive is sent, after item has measured and signed the stored bytes, so a
    // change made here shows up as a mismatch with the feed.
    std::function<std::string(const std::string&)> served = [](const std::string& bytes) { return bytes; };
    std::vector<std::string> alerts;
    // Given to every alert, both the offer and the later question once the update is ready.
    UpdateAlertResult answer = UpdateAlertResult::install;
    int terminated = 0;
    // The manager's updater keeps a plain pointer to this installer. Members are destroyed in
    // reverse order, so the manager, declared last, goes first.
    std::unique_ptr<FolderUpdateInstaller> installer;
    std::unique_ptr<SoftwareUpdateManager> manager;

    Exchange() {
        std::filesystem::create_directories(folder / "bin");
        // As an unpacked release is: readable by everyone.
        ::chmod(folder.c_str(), 0755);
        std::ofstream(folder / "bin" / "mirl") << "old program";
        std::ofstream(folder / "mirl-version") << "1.0\n";
        // An empty file; opening the stream is what creates it.
        std::ofstream(folder / "mirl-install").flush();
        // The counter is raised after its value is taken, so the first read is number 0.
        server.server.Get("/feed.xml", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(feedFor(feedReads++), "application/rss+xml");
        });
        // The captured part of the path is the version, the key into archives: /mirl-2.0.tar.gz
        // serves the entry "2.0".
        server.server.Get(R"(/mirl-(.+)\.tar\.gz)",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              auto body = served(archives[request.matches[1]]);
                              if (!streamed) return response.set_content(body, "application/gzip");
                              // Chunked sending carries no length, so the client can't tell from
                              // the headers that the body is too short or too long. The provider
                              // runs after this handler has returned, so it holds its own copy of
                              // the body.
                              response.set_chunked_content_provider(
                                  "application/gzip", [body](std::size_t, httplib::DataSink& sink) {
                                      sink.write(body.data(), body.size());
                                      sink.done();
                                      return true;
                                  });
                          });
        server.start();
        // With automatic checks off, the check a test asks for is the one that raises alerts.
        defaults.setBool(automaticallyChecksForUpdatesKey, false);
    }

    // The tar file exists only while it is being built; its bytes live on in the map. Calling this
    // again for a version replaces them.
    std::string makeArchive(const std::string& version) {
        test::TempDir scratch;
        test::writeTar(scratch / "a.tar.gz", test::installEntries(version, "new program " + version));
        archives[version] = test::readFile(scratch / "a.tar.gz");
        return archives[version];
    }

    // The archive is built the first time its version is listed and reused on later reads, so
    // repeated feeds agree with each other and with the download. Passing a length or signature
    // makes the item announce something other than the stored bytes.
    std::string item(const std::string& version, std::optional<std::int64_t> length = std::nullopt,
                     std::optional<std::string> signature = std::nullopt) {
        const std::string& bytes = archives.count(version) ? archives[version] : makeArchive(version);
        return "<item><title>mirl " + version + "</title><sparkle:version>" + version +
               "</sparkle:version><enclosure url=\"" + server.url("/mirl-" + version + ".tar.gz") +
               "\" length=\"" + std::to_string(length.value_or(static_cast<std::int64_t>(bytes.size()))) +
               "\" sparkle:edSignature=\"" + signature.value_or(key.sign(bytes)) +
               "\" type=\"application/gzip\"/></item>";
    }

    // The sparkle prefix used by the items must be declared on the root element, or the feed isn't
    // well-formed for a namespace-aware parser.
    static std::string feed(const std::string& items) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\" "
               "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>mirl</"
               "title>" +
               items + "</channel></rss>";
    }

    // Call after feedFor is set, and before check, which uses the manager made here. It must go on
    // returning void, since ASSERT_EQ can't be used in a function that returns a value.
    void make() {
        installer = std::make_unique<FolderUpdateInstaller>(
            decideInstallFolder(
                installFolderFacts(folder / "bin" / "mirl", static_cast<unsigned>(::getuid()))),
            nullptr);
        // Settles that the folder laid out by the constructor counts as self-installed, which the
        // tests that follow depend on.
        ASSERT_EQ(installer->mode(), UpdateInstallMode::selfInstall);
        SoftwareUpdateManager::Services services;
        services.queue = &queue;
        services.defaults = &defaults;
        services.bundleIdentifier = std::string(regularBundleIdentifier);
        services.configuration = {Url::parse(server.url("/feed.xml")), key.publicKey()};
        services.systemVersion = "12.0.0";
        services.termsAccepted = [] { return true; };
        services.standardDriver = &standard;
        services.fetchFeed = updateFeedFetch(queue);
        // The reply is given within the call, so an alert never stays open. The recorded text
        // tells the two alerts apart: "2.0 not ready" for the offer, "2.0 ready" once it can be
        // installed.
        services.showUpdateAlert = [this](const std::string& version, bool ready, auto reply) {
            alerts.push_back(version + (ready ? " ready" : " not ready"));
            reply(answer);
        };
        // Counts the request to quit instead of ending the test program.
        services.terminate = [this] { ++terminated; };
        services.makeUpdater = [this](const UpdateConfiguration& config, UpdateUserDriver& driver,
                                      UpdaterDelegate& delegate) {
            // Starts from the test services and replaces three of them: the real feed fetch, the
            // real installer, and a cache inside root, where the tests can inspect it.
            auto updater = test::testUpdaterServices(queue, defaults, config);
            updater.fetchFeed = updateFeedFetch(queue);
            updater.installer = installer.get();
            updater.cacheFolder = root / "cache" / "updates";
            return std::make_unique<SoftwareUpdater>(std::move(updater), driver, delegate);
        };
        manager = std::make_unique<SoftwareUpdateManager>(std::move(services));
    }

    // Runs a user-initiated check until its cycle, and any check it leads to, has ended.
    bool check(const std::function<bool()>& alsoDone = [] { return true; }) {
        manager->start();
        if (!queue.runUntil([&] { return manager->canCheckForUpdates.get(); })) return false;
        manager->checkForUpdates();
        // The session can be over while a follow-up check is still due, so refreshAfterSession has
        // to be clear as well. alsoDone adds a test's own condition for work that starts later.
        return queue.runUntil([&] {
            return !manager->updater()->sessionInProgress() && !manager->refreshAfterSession && alsoDone();
        });
    }

    // The name only labels failures, so that a loop over cases shows which one broke.
    void expectUnchanged(const char* name) {
        EXPECT_EQ(test::readFile(folder / "bin" / "mirl"), "old program") << name;
        EXPECT_EQ(test::readFile(folder / "mirl-version"), "1.0\n") << name;
        EXPECT_FALSE(installer->relaunchProgram()) << name;
        EXPECT_EQ(terminated, 0) << name;
        // Looks at the top level of root only, where the install and the cache belong; a working
        // folder or old copy left there by the installer would show up.
        for (const auto& entry : std::filesystem::directory_iterator(root.path()))
            EXPECT_TRUE(entry.path().filename() == "mirl" || entry.path().filename() == "cache")
                << name << ": " << entry.path() << " was left beside the install";
    }
};

}  // namespace

TEST(UpdateExchange, AUserCheckFindsTheNewVersionAndInstallsIt) {
    Exchange e;
    // Lists the installed version too, so the updater has to pick the newer one.
    e.feedFor = [&](int) { return Exchange::feed(e.item("1.0") + e.item("2.0")); };
    e.make();
    ASSERT_TRUE(e.check());
    // The message is evaluated only when the check fails, which is when there is a first error to
    // show.
    EXPECT_TRUE(e.standard.errors.empty()) << e.standard.errors.front();
    // Both alerts are answered with install: the first starts the download, the second the
    // replacement of the program.
    EXPECT_EQ(e.alerts, (std::vector<std::string>{"2.0 not ready", "2.0 ready"}));
    EXPECT_EQ(test::readFile(e.folder / "bin" / "mirl"), "new program 2.0");
    EXPECT_EQ(test::readFile(e.folder / "mirl-version"), "2.0\n");
    EXPECT_TRUE(std::filesystem::exists(e.folder / "mirl-install"));
    struct stat installed {};
    ASSERT_EQ(::stat(e.folder.c_str(), &installed), 0);
    // The mask includes the set-ID and sticky bits, so the new folder must have exactly the old
    // permissions, not merely the same read, write and execute bits.
    EXPECT_EQ(installed.st_mode & 07777, 0755u);
    EXPECT_EQ(e.installer->relaunchProgram(), e.folder / "bin" / "mirl");
    // The request to quit may come after the session has ended, so the queue is run further until
    // it arrives.
    EXPECT_TRUE(e.queue.runUntil([&] { return e.terminated == 1; }));
    EXPECT_EQ(e.standard.lastReceived, static_cast<std::int64_t>(e.archives["2.0"].size()));
    // Nothing is left beside the install, and the download is gone from the cache.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(e.root.path()))
        left.push_back(entry.path().filename());
    // Directory iteration has no set order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::filesystem::path>{"cache", "mirl"}));
    EXPECT_TRUE(std::filesystem::is_empty(e.root / "cache" / "updates"));
    struct stat cache {};
    ASSERT_EQ(::stat((e.root / "cache" / "updates").c_str(), &cache), 0);
    // The cache folder is open to its owner alone.
    EXPECT_EQ(cache.st_mode & 0777, 0700u);
}

TEST(UpdateExchange, ABadArchiveLeavesTheInstallUnchangedAndSaysWhy) {
    struct Case {
        const char* name;
        bool streamed;
        std::function<std::string(const std::string&)> served;
        // Signs other text with the right key, giving a well-formed signature that doesn't belong
        // to these bytes.
        bool otherSignature = false;
        std::string error;
    };
    const std::string size = "the download isn’t the size the update announced";
    // The declared cases send a length that fits the altered body, so the transfer itself
    // completes and the error comes from comparing it with the feed: ten bytes fewer or more than
    // announced. When streamed, a short body is known only by its end, which gives a different
    // message, while a long one still reports the size.
    const Case cases[] = {
        {"bad signature", false, [](const std::string& b) { return b; }, true,
         "the update’s signature isn’t valid, so it wasn’t installed"},
        {"a changed byte", false,
         [](std::string b) {
             // Flips one bit in the middle and keeps the length, so the size check passes and the
             // signature has to catch it.
             b[b.size() / 2] ^= 1;
             return b;
         },
         false, "the update’s signature isn’t valid, so it wasn’t installed"},
        {"truncated, declared", false, [](const std::string& b) { return b.substr(0, b.size() - 10); }, false,
         size},
        {"overlong, declared", false, [](const std::string& b) { return b + "0123456789"; }, false, size},
        {"truncated, streamed", true, [](const std::string& b) { return b.substr(0, b.size() - 10); }, false,
         "the download ended early"},
        {"overlong, streamed", true, [](const std::string& b) { return b + "0123456789"; }, false, size},
    };
    for (const auto& c : cases) {
        Exchange e;
        e.streamed = c.streamed;
        e.served = c.served;
        std::optional<std::string> signature;
        // Each Exchange has its own key, so the signature must be made from this one.
        if (c.otherSignature) signature = e.key.sign("something else");
        e.feedFor = [&](int) { return Exchange::feed(e.item("2.0", std::nullopt, signature)); };
        e.make();
        ASSERT_TRUE(e.check()) << c.name;
        EXPECT_EQ(e.standard.errors, std::vector<std::string>{c.error}) << c.name;
        // There is no "2.0 ready" alert, so the update was stopped before it was offered for
        // installation.
        EXPECT_EQ(e.alerts, std::vector<std::string>{"2.0 not ready"}) << c.name;
        e.expectUnchanged(c.name);
        EXPECT_TRUE(std::filesystem::is_empty(e.root / "cache" / "updates")) << c.name;
        // A failed update must not block the next check.
        EXPECT_TRUE(e.queue.runUntil([&] { return e.manager->canCheckForUpdates.get(); })) << c.name;
    }
}

TEST(UpdateExchange, AnArchiveOfAnotherVersionIsRefused) {
    Exchange e;
    e.makeArchive("2.0");
    std::string wrong = e.archives["2.0"];
    // item finds this entry and signs and measures it as it is, so the size and signature are both
    // right. Only the version inside the archive gives it away.
    e.archives["3.0"] = wrong;  // offered as 3.0, holding 2.0
    e.feedFor = [&](int) { return Exchange::feed(e.item("3.0")); };
    e.make();
    ASSERT_TRUE(e.check());
    EXPECT_EQ(e.standard.errors,
              std::vector<std::string>{"the update was refused: it isn’t the offered version"});
    e.expectUnchanged("another version");
}

TEST(UpdateExchange, AStaleOfferChecksOnceMore) {
    Exchange e;
    e.answer = UpdateAlertResult::later;
    // Read 0 lists 2.0 alone and later reads add 2.1, so what was learned first is out of date by
    // the next read.
    e.feedFor = [&](int read) { return Exchange::feed(e.item("2.0") + (read > 0 ? e.item("2.1") : "")); };
    e.make();
    // Also waits for an alert, so that a quiet moment between checks isn't taken for the end.
    ASSERT_TRUE(e.check([&] { return !e.alerts.empty(); }));
    EXPECT_EQ(e.alerts, std::vector<std::string>{"2.1 not ready"});
    // Fixes the total number of reads, so a further repeated check would fail here. The alert
    // above appears once, for 2.1, and never for the outdated 2.0.
    EXPECT_EQ(e.feedReads.load(), 4);
    EXPECT_EQ(e.manager->availableVersion.get(), "2.1");
    EXPECT_TRUE(e.standard.errors.empty());
    e.expectUnchanged("later");
}

TEST(UpdateExchange, AFeedOfFourMebibytesOrMoreIsRefused) {
    struct Case {
        std::size_t size;
        std::vector<std::string> errors;
    };
    // The limit itself is already too large: a feed is accepted up to one byte below it.
    const Case cases[] = {
        {updateFeedSizeLimit + 1, {"bad server response"}},
        {updateFeedSizeLimit, {"bad server response"}},
        {updateFeedSizeLimit - 1, {}},
    };
    for (const auto& c : cases) {
        Exchange e;
        e.feedFor = [&](int) {
            std::string text = Exchange::feed(e.item("1.0"));
            // Pads with a trailing comment, which XML allows after the root element. The 7 is the
            // length of the comment's own marks, 4 to open and 3 to close: a 600-byte feed wanted
            // at 1000 gets 393 letters.
            text += "<!--" + std::string(c.size - text.size() - 7, 'x') + "-->";
            EXPECT_EQ(text.size(), c.size);
            return text;
        };
        e.make();
        ASSERT_TRUE(e.check()) << c.size;
        EXPECT_EQ(e.standard.errors, c.errors) << c.size;
        if (c.errors.empty()) {
            // The feed lists just the installed 1.0, so an accepted feed ends with nothing to
            // install.
            EXPECT_EQ(e.standard.shown.back(), "up to date");
        }
        e.expectUnchanged("feed size");
    }
}

// A feed fetch that goes while the feed is at the server takes the answer with it: nothing is
// posted to its queue afterwards.
TEST(UpdateFeedFetch, AFeedAnsweredAfterTheFetchWentIsNeverHeard) {
    test::HttpsLoopbackServer server;
    test::HeldAnswers held;
    server.server.Get("/feed.xml",
                      [hold = held.holder()](const httplib::Request&, httplib::Response& response) {
                          // Keeps the request waiting at the server until the test releases it.
                          hold();
                          response.set_content("<rss/>", "application/rss+xml");
                      });
    server.start();
    auto queue = std::make_unique<test::WaitingMainQueue>();
    auto fetch = updateFeedFetch(*queue);
    int answers = 0;
    fetch(*Url::parse(server.url("/feed.xml")), [&](std::exception_ptr, std::string) { ++answers; });
    // The request must have reached the server before the fetch is dropped, or the test would only
    // cover one that never started.
    held.waitFor(1);
    // Destroying the function is what abandons its transfer.
    fetch = nullptr;
    EXPECT_EQ(queue->pending(), 0u);
    held.release();
    // The worker carries on with other downloads.
    test::WaitingMainQueue other;
    std::string body;
    auto again = updateFeedFetch(other);
    again(*Url::parse(server.url("/feed.xml")),
          [&](std::exception_ptr, std::string read) { body = std::move(read); });
    EXPECT_TRUE(other.runNext());
    EXPECT_EQ(body, "<rss/>");
    // This queue is never run, so the count alone would stay at zero even if an answer had been
    // posted. The pending check below covers that.
    EXPECT_EQ(answers, 0);
    // The late answer, which came before the other one, was never posted.
    EXPECT_EQ(queue->pending(), 0u);
}

// The feed's time bounds the whole request: a server that keeps sending a few bytes at a time,
// which never lets the connection idle, is cut off once the time is up.
TEST(UpdateFeedFetch, AFeedThatTricklesIsCutOffWhenItsTimeIsUp) {
    test::HttpsLoopbackServer server;
    // Shared with the handler and its provider, so the flag lives as long as whichever of them
    // lasts longest.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    server.server.Get("/feed.xml", [stopped](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/rss+xml",
                                              [stopped](std::size_t, httplib::DataSink& sink) {
                                                  // The peer's own pace: two bytes every tenth of a second,
                                                  // until the client goes.
                                                  if (stopped->load() || !sink.write("<r", 2)) return false;
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                                  return true;
                                              });
    });
    server.start();
    test::WaitingMainQueue queue;
    AssetTransferGroup transfers;
    std::exception_ptr failure;
    bool answered = false;
    const auto started = std::chrono::steady_clock::now();
    // The final argument is the time allowed, kept small so that the test ends soon.
    fetchUpdateFeed(
        *Url::parse(server.url("/feed.xml")), queue, transfers,
        [&](std::exception_ptr error, std::string) {
            failure = error;
            answered = true;
        },
        1);
    ASSERT_TRUE(queue.runNext());
    const auto took = std::chrono::steady_clock::now() - started;
    // Set before the remaining assertions, since a failing one leaves the test at once and the
    // server would otherwise go on sending until it noticed the client had gone.
    stopped->store(true);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(failure);
    // An exception_ptr can't be inspected directly, so it is thrown again to reach the code. An
    // error of another type isn't caught here and fails the test.
    try {
        std::rethrow_exception(failure);
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut) << error.what();
    }
    // Cut off by the whole request's bound, not by the worker's own 120 seconds.
    EXPECT_LT(took, std::chrono::seconds(20));
}
