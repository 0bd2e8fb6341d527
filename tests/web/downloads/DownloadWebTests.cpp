/*
 * Drives real downloads through a real web view against a loopback server and checks the saved
 * bytes, the files left in the transfers folder and the stored records. The fixture owns the tab,
 * the manager and the server, and its plain fields steer the server's answers: a test sets them,
 * starts a download, and the handlers read them on the next request. Handlers record what they
 * were asked, so a test can tell a ranged resume from a whole request. Most of the waiting is done
 * by running the main loop until a condition holds, since the engine reports its progress there. A
 * second call to the manager's setup on the same folder stands for the next launch.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <openssl/evp.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/base/AtomicFile.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadRecord.h"
#include "core/downloads/DownloadResumeData.h"
#include "core/tabs/BrowserTab.h"
#include "platform/GLibMainQueue.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "support/DroppingFileServer.h"
#include "support/FakeDownloads.h"
#include "support/FakeTabHost.h"
#include "support/FileRemovalWatch.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// A third of this, 666,666 bytes, and a fifth, 400,000, are the places where the tests stop a
// transfer.
constexpr std::size_t bigSize = 2'000'000;

// Bytes that differ from place to place, so a piece in the wrong place shows.
std::string patterned(std::size_t size, unsigned seed) {
    // The same seed and size give the same bytes on every run. Unsigned arithmetic wraps by
    // definition, so the growing state is no overflow error.
    std::string out(size, '\0');
    unsigned state = seed;
    for (auto& c : out) {
        state = state * 1103515245u + 12345u;
        // The byte comes from bits 16 to 23, because the low bits of such a generator repeat after
        // a short cycle and would hide a misplaced piece.
        c = static_cast<char>(state >> 16);
    }
    return out;
}

// Comparing digests keeps a failed check down to two lines of 64 characters instead of two dumps
// of 2,000,000 bytes.
std::string sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::ostringstream hex;
    // Writing each half of the byte by itself keeps leading zeros: 0x0a gives "0a", where printing
    // the whole number would give "a".
    for (unsigned int i = 0; i < length; ++i) hex << std::hex << (digest[i] >> 4) << (digest[i] & 15);
    return hex.str();
}

// A file that is missing or can't be opened reads as an empty string, so a digest check on it
// fails instead of throwing.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A ranged request the server saw.
struct SeenRequest {
    // The header as sent, for example "bytes=666667-"; the fields below are empty when the request
    // had no such header.
    std::string range;
    std::string ifRange;
    std::string cookie;
    std::string userAgent;
};

}  // namespace

// Real pages on a real web view, downloading from a loopback server that can hold a transfer
// after a third, drop it, ignore ranges, change its file or ask for a cookie.
class DownloadWebTest : public ::testing::Test {
protected:
    // Without a display no web view can be made, so the suite fails here once, with a reason,
    // before any test builds its window.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    // The profile exists only in the fake host, under an id that stays the same for the whole
    // test, so a tab or manager made later finds the same profile.
    DownloadWebTest() : stores(folder / "data", folder / "caches"), host(factory, stores, clock) {
        Profile profile;
        profileID = profile.id;
        host.profiles[profileID] = profile;
        host.selectedProfile = profileID;
    }

    // The routes are registered before the server starts, and the tab is made before the manager,
    // which makeManager() then hands to the host.
    void SetUp() override {
        std::filesystem::create_directories(saved);
        server.server.Get("/one", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>one</title></head><body>one</body></html>", "text/html");
        });
        // Gives the page the cookie that serveBig() looks for when needsCookie is set.
        server.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=ok; Path=/");
            res.set_content("<html><head><title>in</title></head><body>in</body></html>", "text/html");
        });
        // The name is read at each request, so a test may change attachmentName after the server
        // has started.
        server.server.Get("/attachment", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"" + attachmentName + "\"");
            res.set_content(small, "application/octet-stream");
        });
        server.server.Get("/big", [this](const httplib::Request& req, httplib::Response& res) { serveBig(req, res); });
        server.start();
        window = gtk_window_new();
        gtk_window_present(GTK_WINDOW(window));
        tab = BrowserTab::make(SavedTab{}, profileID, host, clock, queue);
        host.members.insert(tab.get());
        makeManager();
    }

    // The order matters. A handler still waiting in serveBig() is let go first, or it could wait
    // out its 20 seconds; the host then forgets the manager before it is destroyed, and the raw
    // tab pointer leaves the host's set before the tab goes.
    void TearDown() override {
        release();
        host.downloads = nullptr;
        manager.reset();
        host.members.clear();
        tab.reset();
        gtk_window_destroy(GTK_WINDOW(window));
    }

    // A manager reading the program's folder as a launch would, in the test's window.
    void makeManager() {
        // The host drops its pointer first, because the assignment below destroys the manager it
        // points to.
        host.downloads = nullptr;
        manager = std::make_unique<DownloadManager>(queue, clock, background);
        // The private flag is copied here, so a test that changes the profile's privateMode must
        // call this again before the manager's host sees it.
        downloadHost.profiles[profileID] = host.profiles[profileID].privateMode;
        downloadHost.asks = false;
        // The window is made once and kept for later managers; making it on each call would list
        // the same window twice in the host.
        if (!downloadWindow) {
            downloadWindow = std::make_shared<test::FakeDownloadWindow>(queue, profileID);
            downloadWindow->id = host.windowID();
            downloadHost.windows.push_back(downloadWindow);
        }
        // The host is in place before setup reads the folder, and the folder is the same on each
        // call, so a second manager finds the records the first one wrote.
        manager->host = &downloadHost;
        manager->setup(folder / "mirl");
        // Answers at once with the item's own name in the test's folder, so no dialog opens. Tests
        // that count or delay the question replace this function.
        manager->destinationChooser = [this](DownloadItem& item, auto answer) { answer(saved / item.name); };
        host.downloads = manager.get();
    }

    // Where the files of unfinished transfers lie; most tests check that it is empty once the file
    // has been saved.
    std::filesystem::path transfers() const { return folder / "mirl" / "Transfers"; }

    // Loads a page and makes it the one the fake window offers for a resume or restart. Call it
    // before those, with the title the page will have.
    void open(const std::string& path, const std::string& title) {
        tab->load(*Url::parse(server.url(path)));
        gtk_window_set_child(GTK_WINDOW(window), static_cast<WebKitPage*>(tab->webView())->widget());
        // Both conditions are needed: the title can arrive while the page still loads, and a page
        // that has stopped loading might be the one before.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == title && !tab->loading; }));
        downloadWindow->page = tab->existingWebView();
    }

    // Navigates the tab to an address that the server answers with an attachment, and waits for
    // the list to grow. The new item is taken from the front, where the manager puts the latest
    // one.
    std::shared_ptr<DownloadItem> download(const std::string& path) {
        const auto before = manager->items().size();
        tab->load(*Url::parse(server.url(path)));
        EXPECT_TRUE(test::runMainLoopUntil([&] { return manager->items().size() > before; }));
        return manager->items().front();
    }

    // The records as the file holds them once the writes given so far have landed; no file holds
    // none.
    std::vector<DownloadRecord> storedRecords() {
        // The callback of save serves as a barrier: once it has run, the file can be read without
        // racing a write still on its way.
        bool written = false;
        manager->save([&] { written = true; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return written; }));
        const auto file = folder / "mirl" / "downloads.json";
        if (!std::filesystem::exists(file)) return {};
        return decodeDownloadRecords(readFile(file));
    }

    // An error by itself is not the end, since the item may still be active while its files are
    // put in order; only then may a test look at resume data or partial files. The result is false
    // when neither end is reached in time.
    bool settled(const std::shared_ptr<DownloadItem>& item) {
        return test::runMainLoopUntil([&] { return item->finished || (item->error && !item->isActive()); });
    }

    // Pauses a download of /big once the server has sent its third.
    void pauseAtAThird(const std::shared_ptr<DownloadItem>& item) {
        // The server holds after 666,667 bytes and this waits for 666,666, so the condition can be
        // met while the download can't finish. The ".wkdownload" file shows that the engine has
        // begun to write, so there are bytes on disk to keep.
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return item->download && item->transfer &&
                   std::filesystem::exists(std::filesystem::path(item->transfer->string() + ".wkdownload")) &&
                   item->download->receivedBytes() >= static_cast<std::int64_t>(bigSize / 3);
        }));
        manager->pause(*item);
        ASSERT_EQ(item->error, std::optional<std::string>("paused"));
        ASSERT_TRUE(item->resumeData);
        // Lets the held handler return, which closes its connection. It also leaves holds false,
        // so later answers run through; a test that pauses a second download must set it to true
        // again.
        release();
    }

    // Answers /big in one of two ways: a request with a Range header gets a chunked answer in one
    // piece, any other gets the file in steps that can be held or dropped.
    void serveBig(const httplib::Request& req, httplib::Response& res) {
        std::string cookie = req.has_header("Cookie") ? req.get_header_value("Cookie") : "";
        // Applies to whole and ranged requests alike, so a resume that forgot the cookie would get
        // 403 instead of bytes.
        if (needsCookie && cookie.find("session=ok") == std::string::npos) {
            res.status = 403;
            return;
        }
        {
            std::lock_guard guard(mutex);
            // Only requests without a Range are counted, so a count of 1 after a resume proves
            // that the file was not asked for from the start again.
            if (!req.has_header("Range")) {
                ++wholeRequests;
                wholeUserAgent = req.get_header_value("User-Agent");
            }
        }
        // An empty tag leaves the header out, which gives the client no validator to send back in
        // If-Range.
        if (!entityTag.empty()) res.set_header("ETag", entityTag);
        if (acceptsRanges) res.set_header("Accept-Ranges", "bytes");
        res.set_header("Content-Disposition", "attachment; filename=\"" + bigName + "\"");
        // The content follows the tag: "v1" or no tag serves one file, any other tag the changed
        // one.
        const std::string body = entityTag == "\"v1\"" || entityTag.empty() ? big : changed;
        if (req.has_header("Range")) {
            {
                std::lock_guard guard(mutex);
                seen.push_back({req.get_header_value("Range"), req.get_header_value("If-Range"), cookie,
                                req.get_header_value("User-Agent")});
            }
            // Chunked, so the server library leaves the body as this handler makes it.
            auto first = std::stoll(req.get_header_value("Range").substr(6));
            // The rest is sent only if the tag in If-Range is still the current one. A request
            // holding "v1" after the file became "v2" gets status 200 and the whole new file, as
            // HTTP asks.
            const bool ranged = !ignoreRange && req.get_header_value("If-Range") == entityTag;
            res.status = ranged ? 206 : 200;
            std::string rest = ranged ? body.substr(static_cast<std::size_t>(first)) : body;
            // Both ends are inclusive: from 666,667 the header reads "bytes
            // 666667-1999999/2000000".
            if (ranged)
                res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                    std::to_string(body.size() - 1) + "/" +
                                                    std::to_string(body.size()));
            // A ranged answer dropped part way sends its first bytes and goes.
            const std::optional<std::size_t> cut =
                dropRangedAfter && ranged ? std::optional(std::min(*dropRangedAfter, rest.size()))
                                          : std::nullopt;
            // Used up by one ranged request, so the resume after a dropped one runs to its end.
            dropRangedAfter.reset();
            res.set_chunked_content_provider("application/octet-stream",
                                             [rest, cut](std::size_t, httplib::DataSink& sink) {
                                                 // Returning false without done() closes the
                                                 // connection before the final chunk, which is how
                                                 // the client learns that the answer is cut short.
                                                 if (cut) {
                                                     sink.write(rest.data(), *cut);
                                                     return false;
                                                 }
                                                 sink.write(rest.data(), rest.size());
                                                 sink.done();
                                                 return true;
                                             });
            return;
        }
        // One byte more than the 666,666 the tests wait for, so the hold never starts short of
        // their condition.
        const std::size_t third = bigSize / 3 + 1;
        res.set_content_provider(bigSize, "application/octet-stream",
                                 [this, body, third](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Reached on the call after the last byte before the limit
                                     // was sent. The header promised the full length, so the
                                     // client sees a lost connection and not a short file.
                                     if (dropAt && offset >= *dropAt) return false;  // the connection goes
                                     if (holds && offset >= third) {
                                         std::unique_lock lock(mutex);
                                         // The time limit keeps a failed test from blocking the
                                         // server's thread for good; the predicate ignores wakeups
                                         // that come without a release.
                                         released.wait_for(lock, std::chrono::seconds(20), [&] { return !holds; });
                                         if (!goesOnAfterHold) return false;
                                     }
                                     // Ends the piece at the nearest limit. With the hold on and
                                     // offset 655,360, a full step would reach 720,896, but the
                                     // third cuts it at 666,667, so 11,307 bytes go out and the
                                     // next call waits.
                                     std::size_t stop = std::min({offset + length, bigSize, dropAt.value_or(bigSize),
                                                                  holds ? third : bigSize});
                                     // Small steps let a change of the flags take effect between
                                     // two writes. With a drop at 400,000, six full steps reach
                                     // 393,216 and a last one of 6,784 bytes follows.
                                     stop = std::min(stop, offset + std::size_t{65536});
                                     return sink.write(body.data() + offset, stop - offset);
                                 });
    }

    // The flag changes under the mutex that the waiting handler holds while it tests it, so the
    // wakeup can't fall between its test and its sleep. Calling this again does no harm.
    void release() {
        {
            std::lock_guard guard(mutex);
            holds = false;
        }
        released.notify_all();
    }

    // Members are built in this order, and later ones use earlier ones: the paths and stores need
    // the folder, the factory needs both queues, and the host needs the factory, stores and clock.
    test::TempDir folder;
    std::filesystem::path saved = folder / "Downloads";
    SystemClock clock;
    GLibMainQueue queue;
    ThreadBackgroundQueue background;
    WebKitPageFactory factory{background, queue};
    WebKitDataStores stores;
    test::FakeTabHost host;
    Uuid profileID;
    test::FakeDownloadHost downloadHost;
    std::shared_ptr<test::FakeDownloadWindow> downloadWindow;
    std::unique_ptr<DownloadManager> manager;
    std::shared_ptr<BrowserTab> tab;
    test::LoopbackServer server;
    GtkWidget* window = nullptr;

    // Different seeds make the three bodies differ. The changed file is as long as the big one, so
    // only its content shows which version was saved.
    const std::string small = patterned(300'000, 7);
    const std::string big = patterned(bigSize, 11);
    const std::string changed = patterned(bigSize, 13);
    std::mutex mutex;
    std::condition_variable released;
    // True from the start, so the first whole answer of /big stops at a third unless the test
    // turns this off.
    bool holds = true;
    // Released, a held transfer sends the rest instead of dropping its connection.
    bool goesOnAfterHold = false;
    // Makes a ranged request get status 200 and the whole body, as from a server that knows no
    // ranges.
    bool ignoreRange = false;
    bool needsCookie = false;
    // Offset at which a whole answer loses its connection; ranged answers don't look at it.
    std::optional<std::size_t> dropAt;
    // Number of bytes the next ranged answer sends before it is cut, counted from the start of
    // that answer and not of the file.
    std::optional<std::size_t> dropRangedAfter;
    bool acceptsRanges = true;
    int wholeRequests = 0;
    // The agent of the latest whole request, overwritten by each new one; a test that compares two
    // requests must copy it in between.
    std::string wholeUserAgent;
    std::string bigName = "big.bin";
    std::string attachmentName = "small.bin";
    // The quotes are part of the value, since an entity tag is sent with them and comes back in
    // If-Range the same way.
    std::string entityTag = "\"v1\"";
    // Ranged requests to /big only, in the order they came; the first whole request is not in it.
    std::vector<SeenRequest> seen;
};

TEST_F(DownloadWebTest, AnAttachmentIsSavedByteForByteAndTheTransfersFolderEmpties) {
    open("/one", "one");
    auto item = download("/attachment");
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    EXPECT_EQ(item->name, "small.bin");
    EXPECT_EQ(item->destination, saved / "small.bin");
    EXPECT_EQ(sha256(fileText(saved / "small.bin")), sha256(small));
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
    EXPECT_EQ(item->statistics.totalBytes, static_cast<std::int64_t>(small.size()));
    auto stored = storedRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].finished);
}

// The engine reserves its destination with an empty file and renames its own over it at the
// end; once it writes, the reservation is gone, so that the last rename replaces nothing.
TEST_F(DownloadWebTest, WhileTheEngineWritesNothingHoldsTheTransfersNameAndTheFileStillArrivesWhole) {
    // The release further down then lets the same answer run to its end, so the file arrives over
    // one connection with no resume.
    goesOnAfterHold = true;
    open("/one", "one");
    auto item = download("/big");
    // At the hold the fraction is about 0.333, so more than 0.3 shows that the progress has
    // reached the item and not only the engine's download.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return item->download && item->transfer &&
               std::filesystem::exists(std::filesystem::path(item->transfer->string() + ".wkdownload")) &&
               item->download->receivedBytes() >= static_cast<std::int64_t>(bigSize / 3) && item->fraction > 0.3;
    }));
    const auto transfer = *item->transfer;
    // The link itself is looked at, not its target, so even a dangling link under this name would
    // fail the check.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(transfer)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(transfer.string() + ".reserved")));

    release();
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
}

TEST_F(DownloadWebTest, APausedDownloadResumesWithARangeOfTheSameFile) {
    open("/one", "one");
    auto item = download("/big");
    pauseAtAThird(item);
    const auto partial = std::filesystem::path(item->transfer->string() + ".partial");
    ASSERT_TRUE(std::filesystem::exists(partial));
    // The exact size depends on how much the engine had written at the pause, so the test takes it
    // from the disk and expects the resume to start there.
    const auto kept = std::filesystem::file_size(partial);
    EXPECT_GE(kept, bigSize / 3);
    EXPECT_LT(kept, bigSize);

    manager->resume(*item, *downloadWindow);
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    ASSERT_EQ(seen.size(), 1u);
    // The bytes from 0 to kept - 1 are on disk, so the first one missing has the offset kept.
    EXPECT_EQ(seen[0].range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(seen[0].ifRange, "\"v1\"");
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
}

TEST_F(DownloadWebTest, AResumeTheServerAnswersWholeWritesTheFileAgain) {
    struct Case {
        const char* what;
        bool ignoreRange;
        bool changeFile;
    };
    // Either way the server answers 200, but for the first case the body is the old file, for the
    // second the new one. Appending it to the kept bytes would give a wrong digest in both.
    const Case cases[] = {{"the server ignores ranges", true, false}, {"the file changed", false, true}};
    open("/one", "one");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pause of the case before turned the hold off, and without it this download would
        // finish before it could be paused.
        holds = true;
        ignoreRange = c.ignoreRange;
        entityTag = "\"v1\"";
        seen.clear();
        // A file left by the case before must not be the one whose digest is checked; removing a
        // file that isn't there is no error.
        std::filesystem::remove(saved / "big.bin");
        auto item = download("/big");
        pauseAtAThird(item);
        // Changed after the pause, so the item still holds "v1" while the server already serves
        // the other body.
        if (c.changeFile) entityTag = "\"v2\"";
        manager->resume(*item, *downloadWindow);
        ASSERT_TRUE(settled(item));
        ASSERT_TRUE(item->finished) << item->error.value_or("");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].ifRange, "\"v1\"");
        EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(c.changeFile ? changed : big));
        manager->remove(*item);
    }
}

TEST_F(DownloadWebTest, AConnectionDroppedAtAFifthKeepsItsBytesAndResumesToTheSameFile) {
    holds = false;
    // A fifth of the 2,000,000 bytes, well before the place where a hold would start.
    dropAt = 400'000;
    bigName = "big-500.bin";
    open("/one", "one");
    auto item = download("/big");
    ASSERT_TRUE(settled(item));
    EXPECT_FALSE(item->finished);
    EXPECT_EQ(item->error, std::optional<std::string>("The network connection was lost."));
    ASSERT_TRUE(item->canResume()) << item->error.value_or("");
    ASSERT_TRUE(item->transfer);
    const auto partial = std::filesystem::path(item->transfer->string() + ".partial");
    ASSERT_TRUE(std::filesystem::exists(partial));
    const auto kept = std::filesystem::file_size(partial);
    EXPECT_GT(kept, 0u);
    // Bytes still on their way when the connection goes may be lost, so the partial file can be
    // shorter than what was sent but never longer.
    EXPECT_LE(kept, 400'000u);
    // Nothing short was saved at the destination.
    EXPECT_EQ(std::filesystem::file_size(saved / "big-500.bin"), 0u);
    dropAt.reset();
    manager->resume(*item, *downloadWindow);
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(seen[0].ifRange, "\"v1\"");
    // The resume fetched only the rest; a second whole request would have raised this to 2.
    EXPECT_EQ(wholeRequests, 1);
    EXPECT_EQ(item->name, "big-500.bin");
    EXPECT_EQ(sha256(fileText(saved / "big-500.bin")), sha256(big));
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
}

TEST_F(DownloadWebTest, ADroppedConnectionKeepsNothingWhenTheServerCantSendTheRest) {
    struct Case {
        const char* what;
        const char* entityTag;
        bool acceptsRanges;
    };
    // A resume needs both a tag to prove that the file is the same and a server that takes ranges.
    // Each case removes one of them, and what is left is a restart from the first byte.
    const Case cases[] = {{"no validator", "", true}, {"no ranges", "\"v1\"", false}};
    holds = false;
    open("/one", "one");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dropAt = 400'000;
        entityTag = c.entityTag;
        acceptsRanges = c.acceptsRanges;
        std::filesystem::remove(saved / "big.bin");
        auto item = download("/big");
        ASSERT_TRUE(settled(item));
        EXPECT_EQ(item->error, std::optional<std::string>("The network connection was lost."));
        EXPECT_FALSE(item->canResume());
        EXPECT_TRUE(item->canRestart());
        // Bytes that can't be continued are of no use, so the partial file must be gone too.
        EXPECT_TRUE(std::filesystem::is_empty(transfers()));
        manager->remove(*item);
    }
}

TEST_F(DownloadWebTest, TheNameStaysTheFilesThroughTwoResumes) {
    bigName = "big-500.bin";
    open("/one", "one");
    auto item = download("/big");
    pauseAtAThird(item);
    EXPECT_EQ(item->name, "big-500.bin");
    // The first resume loses its connection part way; the second brings the rest.
    dropRangedAfter = 300'000;
    manager->resume(*item, *downloadWindow);
    ASSERT_TRUE(settled(item));
    ASSERT_FALSE(item->finished);
    ASSERT_TRUE(item->canResume()) << item->error.value_or("");
    EXPECT_EQ(item->name, "big-500.bin");
    manager->resume(*item, *downloadWindow);
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    // One entry for each resume, which shows that the second went on with a range as well.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(item->name, "big-500.bin");
    EXPECT_EQ(item->destination, saved / "big-500.bin");
    EXPECT_EQ(sha256(fileText(saved / "big-500.bin")), sha256(big));
    auto stored = storedRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "big-500.bin");
}

TEST_F(DownloadWebTest, AServerNameTooLongForTheFileSystemIsSavedShortened) {
    // 300 characters with the extension, more than the 255 bytes that common Linux file systems
    // allow in a name.
    attachmentName = std::string(296, 'n') + ".bin";
    open("/one", "one");
    auto item = download("/attachment");
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    // 251 letters and the four characters of ".bin" make exactly 255: the cut is taken from the
    // stem, so the file keeps its type.
    EXPECT_EQ(item->name, std::string(251, 'n') + ".bin");
    EXPECT_EQ(sha256(fileText(saved / item->name)), sha256(small));
}

TEST_F(DownloadWebTest, AResumeAsksWithThePagesUserAgent) {
    open("/one", "one");
    auto item = download("/big");
    pauseAtAThird(item);
    ASSERT_FALSE(wholeUserAgent.empty());
    // The view that resumes asks as another browser.
    static_cast<WebKitPage*>(tab->webView())->setCustomUserAgent("DownloadsPageAgent/2.0");
    manager->resume(*item, *downloadWindow);
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    ASSERT_EQ(seen.size(), 1u);
    // The agent of the first request must come back, not the one set on the view since, as a
    // server may tie an answer to the agent that asked.
    EXPECT_EQ(seen[0].userAgent, wholeUserAgent);
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
}

TEST_F(DownloadWebTest, ADownloadTypedIntoANewTabIsNotAskedForAgainAtTheNextLaunch) {
    // A new tab that has shown nothing.
    auto item = download("/big");
    // Does by hand what open() does after a load, since no page is opened here before the
    // download.
    gtk_window_set_child(GTK_WINDOW(window), static_cast<WebKitPage*>(tab->webView())->widget());
    downloadWindow->page = tab->existingWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return item->download && item->transfer && !tab->loading &&
               item->download->receivedBytes() >= static_cast<std::int64_t>(bigSize / 3);
    }));
    // The address became a download and never a page, so the tab must not keep it. A saved address
    // would be loaded at the next launch and start the same download a second time.
    EXPECT_FALSE(tab->url.get());
    EXPECT_EQ(tab->title.get(), "start page");
    const SavedTab kept = tab->savedTab();
    EXPECT_FALSE(kept.address) << *kept.address;
    bool quit = false;
    // Quitting is done in steps on the main loop, and the resume data is there only once the
    // callback has run; the connection is therefore let go after it.
    manager->prepareToQuit([&] { quit = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return quit; }));
    ASSERT_TRUE(item->resumeData);
    release();
    const Uuid id = item->id;
    // Only the id is carried over, so what is found later comes from the new manager's reading of
    // the file and not from this object.
    item.reset();

    // The next launch: the tab as saved, the list as read.
    host.members.clear();
    tab = BrowserTab::make(kept, profileID, host, clock, queue);
    host.members.insert(tab.get());
    makeManager();
    // Gives the window a page of the new tab, which the resume below needs. The single item
    // checked next shows that the restored tab asked for nothing.
    open("/one", "one");
    ASSERT_EQ(manager->items().size(), 1u);
    auto reloaded = manager->item(id);
    ASSERT_TRUE(reloaded && reloaded->canResume());
    EXPECT_EQ(decodeResumeData(*reloaded->resumeData)->name, "big.bin");
    manager->resume(*reloaded, *downloadWindow);
    ASSERT_TRUE(settled(reloaded));
    ASSERT_TRUE(reloaded->finished) << reloaded->error.value_or("");
    EXPECT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(wholeRequests, 1);
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
}

TEST_F(DownloadWebTest, AResumeSendsThePagesCookie) {
    needsCookie = true;
    // The cookie has to be set before the first request, since /big answers 403 without it.
    open("/login", "in");
    auto item = download("/big");
    pauseAtAThird(item);
    manager->resume(*item, *downloadWindow);
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].cookie.find("session=ok"), std::string::npos);
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
}

TEST_F(DownloadWebTest, ARecordReadByTheNextLaunchResumes) {
    open("/one", "one");
    auto item = download("/big");
    pauseAtAThird(item);
    const Uuid id = item->id;
    // Let go before the manager is replaced, so the item looked up below is the one read from
    // disk.
    item.reset();
    makeManager();
    auto reloaded = manager->item(id);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->error, std::optional<std::string>("paused"));
    ASSERT_TRUE(reloaded->canResume());
    manager->resume(*reloaded, *downloadWindow);
    ASSERT_TRUE(settled(reloaded));
    ASSERT_TRUE(reloaded->finished) << reloaded->error.value_or("");
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
}

TEST_F(DownloadWebTest, APrivateProfileWritesNoRecord) {
    host.profiles[profileID].privateMode = true;
    // The manager from the setup was made while the profile was not private; a new one is needed
    // for the flag to count.
    makeManager();
    open("/one", "one");
    auto item = download("/attachment");
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished);
    EXPECT_TRUE(item->privateMode);
    // Holds both when no file was written and when the file lists nothing.
    EXPECT_TRUE(storedRecords().empty());
}

// The server closes its socket at a fifth while the save dialog is still open, so that the
// engine has every byte it will get before it writes one; the program's main thread is then busy
// (drawing the dialog away, the flight to the tray) until the engine has written them, failed
// and cleaned up. Or the destination is known at once and the socket closes mid-transfer.
TEST_F(DownloadWebTest, ASocketClosedAtAFifthKeepsItsBytesAndResumesWithARange) {
    struct Case {
        const char* what;
        bool closesWhileTheDialogIsOpen;
    };
    const Case cases[] = {{"closed while the dialog is open, the main thread busy", true},
                          {"closed while the bytes flow", false}};
    open("/one", "one");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a server of its own, so its counts of dropped answers and requests start
        // from zero.
        test::DroppingFileServer files(big, "dropped.bin", "\"v7\"");
        files.dropWholeAnswersAfter(409'600);
        std::filesystem::remove(saved / "dropped.bin");
        std::function<void()> answerHeld;
        manager->destinationChooser = [&](DownloadItem& item, auto answer) {
            const auto path = saved / item.name;
            if (!c.closesWhileTheDialogIsOpen) return answer(path);
            // Keeps the answer for later, as an open dialog would; the test calls it once the
            // server has closed the socket.
            answerHeld = [this, answer, path, &item] {
                // The item may have no transfer path before the destination is known; the path is
                // then the item's id in the transfers folder.
                const auto writing = item.transfer.value_or(transfers() / item.id.toString());
                // The watch starts before the answer is given, or the engine could create and
                // remove its file before anyone looked.
                test::FileRemovalWatch watch(transfers());
                answer(path);
                // Blocks this thread without running the main loop, so the program can't react to
                // the engine's signals until the engine has already removed its own file.
                EXPECT_TRUE(watch.blockUntilRemoved(writing.filename().string() + ".wkdownload"));
            };
        };
        tab->load(*Url::parse(files.url()));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !manager->items().empty(); }));
        auto item = manager->items().front();
        if (c.closesWhileTheDialogIsOpen) {
            // Both must have happened: the question is open and the server has sent its 409,600
            // bytes and gone. Only then does the answer meet an engine that will get nothing more.
            ASSERT_TRUE(test::runMainLoopUntil([&] { return answerHeld && files.droppedAnswers() == 1; }));
            answerHeld();
        }
        ASSERT_TRUE(settled(item));
        EXPECT_EQ(item->error, std::optional<std::string>("The network connection was lost."));
        ASSERT_TRUE(item->canResume()) << item->error.value_or("");
        ASSERT_TRUE(item->transfer);
        const auto partial = std::filesystem::path(item->transfer->string() + ".partial");
        ASSERT_TRUE(std::filesystem::exists(partial));
        const auto kept = std::filesystem::file_size(partial);
        // Each byte sent must be kept, in both cases, even though the engine has cleaned up its
        // own file.
        EXPECT_EQ(kept, 409'600u);
        auto stored = storedRecords();
        ASSERT_FALSE(stored.empty());
        // The resume data is in the stored record before any resume, so a launch at this point
        // could still go on from here.
        EXPECT_TRUE(stored[0].resumeData);

        files.dropWholeAnswersAfter(std::nullopt);
        manager->resume(*item, *downloadWindow);
        ASSERT_TRUE(settled(item));
        ASSERT_TRUE(item->finished) << item->error.value_or("");
        auto asked = files.requests();
        // This server lists the whole request too, so the resume is the second entry.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].range, "bytes=" + std::to_string(kept) + "-");
        EXPECT_EQ(asked[1].ifRange, "\"v7\"");
        EXPECT_EQ(sha256(fileText(saved / "dropped.bin")), sha256(big));
        EXPECT_TRUE(std::filesystem::is_empty(transfers()));
        // Empties the list, since the next case waits for it to hold something.
        manager->remove(*item);
    }
}

// A restart from the downloads page: the page that asks has an agent of its own, the request
// goes with the agent of the page the file came from, and the file goes where the user chose
// the first time, without a second question.
TEST_F(DownloadWebTest, ARestartAsksWithThePagesUserAgentAndAsksNothingAgain) {
    holds = false;
    dropAt = 400'000;
    // With no tag there is no validator, so the failed download can only be restarted, not
    // resumed.
    entityTag = "";
    int questions = 0;
    // Counts the questions; the count must still be 1 after the restart.
    manager->destinationChooser = [&](DownloadItem& item, auto answer) {
        ++questions;
        answer(saved / item.name);
    };
    open("/one", "one");
    auto item = download("/big");
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->canRestart()) << item->error.value_or("");
    ASSERT_FALSE(item->canResume());
    // A copy, because the restart is a whole request and overwrites the recorded agent.
    const std::string pageAgent = wholeUserAgent;
    ASSERT_FALSE(pageAgent.empty());

    dropAt.reset();
    auto* view = static_cast<WebKitPage*>(tab->webView());
    view->setCustomUserAgent("DownloadsPageAgent/2.0");
    manager->restart(*item, *downloadWindow);
    // Checked right after the call: sending the request with the other agent must not leave the
    // asking page's own setting changed.
    EXPECT_STREQ(webkit_settings_get_user_agent(webkit_web_view_get_settings(view->view())),
                 "DownloadsPageAgent/2.0");
    ASSERT_TRUE(settled(item));
    ASSERT_TRUE(item->finished) << item->error.value_or("");
    // A restart asks for the whole file again, unlike a resume, so this counts two.
    EXPECT_EQ(wholeRequests, 2);
    EXPECT_EQ(wholeUserAgent, pageAgent);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(item->name, "big.bin");
    EXPECT_EQ(item->destination, saved / "big.bin");
    EXPECT_EQ(sha256(fileText(saved / "big.bin")), sha256(big));
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
}
