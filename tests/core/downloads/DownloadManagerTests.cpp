#include <sys/stat.h>

#include "core/base/AtomicFile.h"
#include "core/downloads/DownloadRecord.h"
#include "core/downloads/DownloadResumeData.h"
#include "support/DownloadFixture.h"
#include "support/Unprivileged.h"

using namespace mirl;
using namespace mirl::test;

namespace {

DownloadResponse answerOf(std::int64_t length, std::string address = "https://files.test/notes.txt") {
    DownloadResponse response;
    response.address = std::move(address);
    response.expectedLength = length;
    response.entityTag = "\"v1\"";
    response.acceptsRanges = true;
    return response;
}

// What a transfer's resume data becomes in the item: the same, naming the item's file.
Bytes namedAs(const Bytes& resumeData, const std::string& name) { return namedResumeData(resumeData, name); }

}  // namespace

struct DownloadManagerTest : DownloadFixture {
    // A download of the site allowed without asking and saved as `name`, `length` bytes long.
    std::shared_ptr<ScriptedTransfer> startSaving(const std::string& name, std::int64_t length) {
        allowAndSaveAs(name);
        auto transfer = start();
        transfer->askDestination(name, answerOf(length));
        return transfer;
    }
    // a.bin, ten bytes long, paused with its first five in.
    std::shared_ptr<ScriptedTransfer> pausedHalfway() {
        auto transfer = startSaving("a.bin", 10);
        transfer->receive("12345");
        manager->pause(front());
        return transfer;
    }
};

TEST_F(DownloadManagerTest, ADownloadIsAskedForSavedByteForByteAndRecorded) {
    auto transfer = start();
    ASSERT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(front().name, "preparing download…");
    EXPECT_EQ(front().sourceURL, "https://files.test/notes.txt");
    EXPECT_TRUE(front().isActive());
    EXPECT_TRUE(std::filesystem::exists(records()));

    transfer->askDestination("../notes.txt", answerOf(11));
    EXPECT_EQ(front().name, "notes.txt");
    EXPECT_EQ(front().downloadOrigin, "https://files.test");
    EXPECT_EQ(front().statistics.totalBytes, 11);
    ASSERT_EQ(host.dialogs.permissions.size(), 1u);
    EXPECT_EQ(host.dialogs.permissions[0].alert.message, "files.test wants to download notes.txt.");
    host.dialogs.permissions[0].answer(true);
    EXPECT_EQ(host.permissions.at({profile, "https://files.test"}), true);
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    EXPECT_EQ(host.dialogs.destinations[0].name, "notes.txt");
    host.dialogs.destinations[0].answer(saved / "notes.txt");

    // The name is held by an empty file, and the bytes go to the transfer folder.
    EXPECT_TRUE(front().reservedDestination);
    EXPECT_EQ(std::filesystem::file_size(saved / "notes.txt"), 0u);
    ASSERT_EQ(transfer->destination, transfers() / front().id.toString());
    transfer->receive("hello ");
    transfer->receive("world");
    EXPECT_DOUBLE_EQ(front().fraction, 1.0);
    transfer->finish();
    settle();

    EXPECT_TRUE(front().finished);
    EXPECT_EQ(front().statusText(), "saved");
    EXPECT_EQ(fileText(saved / "notes.txt"), "hello world");
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
    EXPECT_FALSE(front().transfer);
    EXPECT_EQ(window->feedback.completions(), 1);
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].finished);
    EXPECT_EQ(stored[0].destination, (saved / "notes.txt").string());
}

TEST_F(DownloadManagerTest, StoredChoicesAndTheAskingPreferenceDecideWithoutAQuestion) {
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool asks;
        bool panel;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"stored allow", true, true, true, std::nullopt},
        {"stored block", false, false, false, "blocked by website settings"},
        {"asking off", std::nullopt, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        host.permissions.clear();
        if (c.stored) host.permissions[{profile, "https://files.test"}] = *c.stored;
        host.asks = c.asks;
        host.dialogs = {};
        auto transfer = start();
        transfer->askDestination("a.txt", answerOf(1));
        EXPECT_TRUE(host.dialogs.permissions.empty()) << c.name;
        EXPECT_EQ(host.dialogs.destinations.size(), c.panel ? 1u : 0u) << c.name;
        EXPECT_EQ(front().error, c.error) << c.name;
        if (!c.panel) {
            EXPECT_TRUE(transfer->answered) << c.name;
            EXPECT_EQ(transfer->destination, std::nullopt) << c.name;
        }
        if (c.panel) host.dialogs.destinations[0].answer(std::nullopt);
        settle();
    }
}

TEST_F(DownloadManagerTest, NotNowStoresNothingAndAnUnknownSiteIsAskedEachTime) {
    auto first = start();
    first->askDestination("a.txt", answerOf(1));
    host.dialogs.permissions.at(0).answer(std::nullopt);
    EXPECT_EQ(front().error, "cancelled");
    EXPECT_TRUE(host.permissions.empty());
    settle();
    auto second = start();
    second->askDestination("a.txt", answerOf(1));
    EXPECT_EQ(host.dialogs.permissions.size(), 2u);
    host.dialogs.permissions.at(1).answer(false);
    EXPECT_EQ(front().error, "blocked by website settings");
    settle();

    // A data address names no site: the question says so and nothing is remembered.
    auto data = start(nullptr, "data:text/plain,hi");
    data->askDestination("hi.txt", answerOf(2, "data:text/plain,hi"));
    ASSERT_EQ(host.dialogs.permissions.size(), 3u);
    EXPECT_EQ(host.dialogs.permissions[2].alert.message, "allow this download?");
    host.dialogs.permissions[2].answer(true);
    EXPECT_EQ(host.permissions.size(), 1u);
    // A page's blob counts as the page's site.
    host.dialogs.destinations.at(0).answer(std::nullopt);
    settle();
    auto blob = start(nullptr, "blob:https://app.test/1234");
    blob->askDestination("x.bin", answerOf(2, "blob:https://app.test/1234"));
    EXPECT_EQ(front().downloadOrigin, "https://app.test");
}

TEST_F(DownloadManagerTest, AWindowAsksOneQuestionAtATimeAndWindowsAskApart) {
    host.asks = false;
    auto other = std::make_shared<FakeDownloadWindow>(queue, profile);
    host.windows.push_back(other);
    auto a = start();
    auto b = start();
    auto c = start(other);
    a->askDestination("a.txt", answerOf(1));
    b->askDestination("b.txt", answerOf(1));
    c->askDestination("c.txt", answerOf(1));
    ASSERT_EQ(host.dialogs.destinations.size(), 2u);
    EXPECT_EQ(host.dialogs.destinations[0].name, "a.txt");
    EXPECT_EQ(host.dialogs.destinations[1].name, "c.txt");
    EXPECT_EQ(manager->waitingRequests(window->id), 2u);
    host.dialogs.destinations[0].answer(saved / "a.txt");
    // The next question waits for a later turn.
    EXPECT_EQ(host.dialogs.destinations.size(), 2u);
    queue.runUntilIdle();
    ASSERT_EQ(host.dialogs.destinations.size(), 3u);
    EXPECT_EQ(host.dialogs.destinations[2].name, "b.txt");
}

TEST_F(DownloadManagerTest, AWindowOffScreenAtItsTurnCancelsAndTheNextIsTried) {
    host.asks = false;
    auto a = start();
    auto b = start();
    window->onScreen = false;
    a->askDestination("a.txt", answerOf(1));
    EXPECT_EQ(manager->item(manager->items()[1]->id)->error, "cancelled: window closed");
    b->askDestination("b.txt", answerOf(1));
    EXPECT_EQ(front().error, "cancelled: window closed");
    EXPECT_TRUE(a->answered && b->answered);
    EXPECT_EQ(manager->waitingRequests(window->id), 0u);
}

TEST_F(DownloadManagerTest, ClosingAWindowAnswersItsWaitingQuestions) {
    host.asks = false;
    auto a = start();
    auto b = start();
    auto c = start();
    a->askDestination("a.txt", answerOf(1));
    b->askDestination("b.txt", answerOf(1));
    c->askDestination("c.txt", answerOf(1));
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    manager->windowClosed(window->id);
    // The save dialog ended as cancelled; every waiting download got no destination.
    EXPECT_TRUE(a->answered && b->answered && c->answered);
    EXPECT_EQ(manager->items()[2]->error, "cancelled");
    EXPECT_EQ(manager->waitingRequests(window->id), 0u);
    EXPECT_FALSE(manager->isChoosing(window->id));
}

TEST_F(DownloadManagerTest, AnExistingFileIsKeptUntilTheMoveAndAMissingFolderFailsAtOnce) {
    writeText(saved / "old.txt", "old");
    auto transfer = startSaving("old.txt", 3);
    EXPECT_FALSE(front().reservedDestination);
    EXPECT_EQ(fileText(saved / "old.txt"), "old");
    transfer->receive("new");
    transfer->finish();
    settle();
    EXPECT_EQ(fileText(saved / "old.txt"), "new");

    allowAndSaveAs("gone/new.txt");
    auto failing = start();
    failing->askDestination("new.txt", answerOf(3));
    ASSERT_TRUE(front().error);
    EXPECT_TRUE(front().error->starts_with("couldn’t prepare the save location: ")) << *front().error;
    EXPECT_EQ(failing->destination, std::nullopt);
}

TEST_F(DownloadManagerTest, ABodyShortOfItsLengthIsAFailureThatKeepsWhatArrived) {
    auto transfer = startSaving("big.bin", 1000);
    transfer->receive(std::string(400, 'x'));
    transfer->finish();
    settle();
    auto& item = front();
    EXPECT_FALSE(item.finished);
    EXPECT_EQ(item.error, "The network connection was lost.");
    EXPECT_TRUE(item.canResume());
    ASSERT_TRUE(item.transfer);
    EXPECT_EQ(std::filesystem::file_size(partialTransferPath(*item.transfer)), 400u);
    auto data = decodeResumeData(*item.resumeData);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->entityTag, "\"v1\"");
    EXPECT_EQ(data->total, 1000);
    EXPECT_EQ(data->name, "big.bin");
    // The placeholder still holds the name; nothing was saved there.
    EXPECT_EQ(std::filesystem::file_size(saved / "big.bin"), 0u);
}

TEST_F(DownloadManagerTest, ABodyShortOfItsLengthKeepsNothingTheServerCantSendTheRestOf) {
    struct Case {
        const char* what;
        std::optional<std::string> entityTag;
        std::optional<std::string> lastModified;
        bool acceptsRanges;
        bool resumes;
    };
    const Case cases[] = {
        {"a strong tag and ranges", "\"v1\"", std::nullopt, true, true},
        {"a date and ranges", std::nullopt, "Mon, 11 Mar 2024 12:00:00 GMT", true, true},
        {"a weak tag only", "W/\"v1\"", std::nullopt, true, false},
        {"no ranges", "\"v1\"", std::nullopt, false, false},
        {"no validator", std::nullopt, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        allowAndSaveAs("big.bin");
        auto transfer = start();
        auto response = answerOf(1000);
        response.entityTag = c.entityTag;
        response.lastModified = c.lastModified;
        response.acceptsRanges = c.acceptsRanges;
        transfer->askDestination("big.bin", response);
        transfer->receive(std::string(400, 'x'));
        transfer->finish();
        settle();
        EXPECT_EQ(front().error, "The network connection was lost.");
        EXPECT_EQ(front().canResume(), c.resumes);
        EXPECT_EQ(front().transfer.has_value(), c.resumes);
        EXPECT_TRUE(front().canRestart());
        manager->remove(front());
    }
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
}

TEST_F(DownloadManagerTest, FailuresKeepOrDropWhatResumesThem) {
    auto kept = startSaving("a.bin", 10);
    kept->receive("12345");
    kept->fail("The network connection was lost.", Bytes{"resume"});
    EXPECT_EQ(front().resumeData, Bytes{"resume"});
    EXPECT_TRUE(front().transfer);

    auto dropped = startSaving("b.bin", 10);
    dropped->receive("12345");
    const auto transfer = *front().transfer;
    dropped->fail("The server went away.");
    EXPECT_EQ(front().error, "The server went away.");
    EXPECT_FALSE(front().transfer);
    EXPECT_FALSE(std::filesystem::exists(transfer));
    EXPECT_FALSE(std::filesystem::exists(saved / "b.bin"));  // the empty placeholder went too
    EXPECT_TRUE(front().canRestart());
}

TEST_F(DownloadManagerTest, PausingKeepsWhatResumesAndStoppingDropsIt) {
    auto transfer = pausedHalfway();
    EXPECT_TRUE(transfer->keptPartial);
    EXPECT_EQ(front().error, "paused");
    EXPECT_EQ(front().resumeData, namedAs(transfer->resumeData, "a.bin"));
    EXPECT_FALSE(front().download);
    EXPECT_EQ(window->notices, (std::vector<std::string>{"pause download paused"}));
    // A second pause, or pausing what is finished or failed, does nothing.
    manager->pause(front());
    EXPECT_EQ(window->notices.size(), 1u);

    manager->cancelDownload(front());
    EXPECT_EQ(front().statusText(), "cancelled");
    EXPECT_FALSE(front().resumeData);
    EXPECT_FALSE(front().transfer);
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));

    auto stopped = startSaving("b.bin", 10);
    manager->stop(front(), "cancelled");
    EXPECT_FALSE(stopped->keptPartial);
    EXPECT_FALSE(front().resumeData);
    EXPECT_FALSE(std::filesystem::exists(saved / "b.bin"));
}

TEST_F(DownloadManagerTest, PausingWhileTheQuestionShowsEndsIt) {
    auto asked = start();
    asked->askDestination("a.bin", answerOf(10));
    ASSERT_EQ(host.dialogs.permissions.size(), 1u);
    manager->pause(front());
    EXPECT_EQ(front().error, "paused");
    EXPECT_TRUE(asked->answered);
    settle();

    host.asks = false;
    auto choosing = start();
    choosing->askDestination("b.bin", answerOf(10));
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    manager->pause(front());
    EXPECT_EQ(front().error, "cancelled");
    EXPECT_FALSE(manager->isChoosing(window->id));
}

TEST_F(DownloadManagerTest, ResumeAndRestartStartInTheWindowsPageAndAttachWhatComes) {
    auto transfer = pausedHalfway();
    auto& item = front();

    // Refused from a window that shows another profile or has no page.
    auto page = std::make_shared<FakeWebPage>();
    auto elsewhere = std::make_shared<FakeDownloadWindow>(queue, Uuid::make());
    elsewhere->page = page;
    host.windows.push_back(elsewhere);
    manager->resume(item, *elsewhere);
    manager->resume(item, *window);
    EXPECT_TRUE(page->downloadStarts.empty());
    EXPECT_EQ(item.error, "paused");

    window->page = page;
    host.permissions[{profile, "https://files.test"}] = false;
    manager->resume(item, *window);
    EXPECT_EQ(item.error, "blocked by website settings");
    EXPECT_TRUE(item.resumeData);
    host.permissions.clear();

    manager->resume(item, *window);
    ASSERT_EQ(page->downloadStarts.size(), 1u);
    EXPECT_EQ(page->downloadStarts[0].resumeData, namedAs(transfer->resumeData, "a.bin"));
    EXPECT_TRUE(item.starting && item.isActive());
    auto resumed = std::make_shared<ScriptedTransfer>();
    page->downloadStarts[0].started(resumed);
    EXPECT_EQ(item.download, resumed);
    // Into the known place, without a question.
    resumed->askDestination("a.bin", answerOf(10));
    EXPECT_EQ(resumed->destination, item.transfer);
    EXPECT_EQ(host.dialogs.destinations.size(), 0u);

    manager->stop(item, "cancelled");
    ASSERT_TRUE(item.canRestart());
    const auto destination = item.destination;
    item.statistics.elapsed = 9;
    manager->restart(item, *window);
    ASSERT_EQ(page->downloadStarts.size(), 2u);
    EXPECT_EQ(page->downloadStarts[1].address, "https://files.test/notes.txt");
    EXPECT_EQ(item.fraction, 0);
    EXPECT_EQ(item.statistics, DownloadStatistics{});
    EXPECT_EQ(item.destination, destination);
    EXPECT_EQ(item.name, "a.bin");
    // A start withdrawn meanwhile is cancelled when it comes.
    manager->pause(item);
    EXPECT_EQ(item.error, "paused");
    auto late = std::make_shared<ScriptedTransfer>();
    page->downloadStarts[1].started(late);
    EXPECT_EQ(late->cancels, 1);
    EXPECT_FALSE(item.download);
}

// The page that asks for a restart is the downloads page or another site: the request goes with
// the agent of the page the file came from, and into the place chosen the first time.
TEST_F(DownloadManagerTest, ARestartAsksWithTheSourcePagesAgentAndAsksNothingAgain) {
    host.asks = false;
    auto transfer = std::make_shared<ScriptedTransfer>();
    transfer->agent = "SitePageAgent/1.0";
    manager->registerDownload({transfer, window->id, window->profile, {}, std::nullopt});
    transfer->askDestination("a.bin", answerOf(10));
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    host.dialogs.destinations[0].answer(saved / "a.bin");
    transfer->receive("12345");
    transfer->fail("The network connection was lost.");
    auto& item = front();
    ASSERT_TRUE(item.canRestart());
    EXPECT_FALSE(item.transfer);
    EXPECT_FALSE(std::filesystem::exists(saved / "a.bin"));

    auto page = std::make_shared<FakeWebPage>();
    window->page = page;
    window->siteAgent = "DownloadsPageAgent/2.0";
    manager->restart(item, *window);
    ASSERT_EQ(page->downloadStarts.size(), 1u);
    EXPECT_EQ(page->downloadStarts[0].userAgent, std::optional<std::string>("SitePageAgent/1.0"));
    EXPECT_TRUE(window->agentsAskedFor.empty());
    auto again = std::make_shared<ScriptedTransfer>();
    again->agent = "SitePageAgent/1.0";
    page->downloadStarts[0].started(again);
    again->askDestination("renamed-by-server.bin", answerOf(10));
    EXPECT_EQ(host.dialogs.destinations.size(), 1u);
    EXPECT_EQ(again->destination, transfers() / item.id.toString());
    EXPECT_EQ(item.name, "a.bin");
    // The name is held again while the new transfer runs.
    EXPECT_TRUE(item.reservedDestination);
    EXPECT_EQ(std::filesystem::file_size(saved / "a.bin"), 0u);
    again->receive("1234567890");
    again->finish();
    settle();
    ASSERT_TRUE(item.finished) << item.error.value_or("");
    EXPECT_EQ(fileText(saved / "a.bin"), "1234567890");

    // A record read back at the next launch knows no agent: the window gives the one its tab
    // gives the source's site.
    manager->remove(item);
    auto lost = start();
    lost->agent = "SitePageAgent/1.0";
    lost->askDestination("b.bin", answerOf(10));
    host.dialogs.destinations.at(1).answer(saved / "b.bin");
    lost->fail("The network connection was lost.");
    settle();
    makeManager();
    settle();
    auto& reloaded = front();
    ASSERT_TRUE(reloaded.canRestart());
    manager->restart(reloaded, *window);
    ASSERT_EQ(page->downloadStarts.size(), 2u);
    EXPECT_EQ(window->agentsAskedFor, std::vector<std::string>{"https://files.test/notes.txt"});
    EXPECT_EQ(page->downloadStarts[1].userAgent, std::optional<std::string>("DownloadsPageAgent/2.0"));
}

TEST_F(DownloadManagerTest, ASaveThatFailsKeepsTheTransferToSaveAgain) {
    finishWithoutItsFolder("sub", "a.txt", answerOf(5), "bytes");
    auto& item = front();
    ASSERT_TRUE(item.error);
    EXPECT_TRUE(item.error->starts_with("transfer complete, save failed: ")) << *item.error;
    EXPECT_EQ(item.statusText(), "save failed");
    EXPECT_TRUE(item.hasCompletedTransfer());
    EXPECT_FALSE(item.canRestart());

    // Refused from another profile's window; asked again in this one.
    auto elsewhere = std::make_shared<FakeDownloadWindow>(queue, Uuid::make());
    manager->saveAgain(item, *elsewhere);
    EXPECT_TRUE(item.error);
    manager->destinationChooser = [this](DownloadItem&, auto answer) { answer(saved / "again.txt"); };
    manager->saveAgain(item, *window);
    settle();
    EXPECT_TRUE(item.finished);
    EXPECT_EQ(fileText(saved / "again.txt"), "bytes");
}

TEST_F(DownloadManagerTest, RemovingTakesTheTransferAndPlaceholderButNeverTheSavedFile) {
    auto running = startSaving("a.txt", 5);
    manager->remove(front());
    EXPECT_EQ(manager->items().size(), 1u);
    running->receive("bytes");
    running->finish();
    settle();
    manager->remove(front());
    EXPECT_TRUE(manager->items().empty());
    EXPECT_EQ(fileText(saved / "a.txt"), "bytes");

    auto stopped = startSaving("b.txt", 5);
    stopped->receive("by");
    manager->pause(front());
    manager->remove(front());
    EXPECT_FALSE(std::filesystem::exists(saved / "b.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(transfers()));
}

TEST_F(DownloadManagerTest, APlaceholderGoesOnlyAsAnEmptyFileNeverThroughALink) {
    writeText(folder / "precious.txt", "");
    auto record = DownloadRecord{};
    record.id = Uuid::make();
    record.profileID = profile;
    record.windowID = window->id;
    record.name = "a";
    record.destination = (saved / "link.txt").string();
    record.reservedDestination = true;
    record.transfer = "/etc/passwd";
    std::filesystem::create_symlink(folder / "precious.txt", saved / "link.txt");
    writeDownloadRecords(records(), {record});
    makeManager();
    ASSERT_EQ(manager->items().size(), 1u);
    manager->remove(front());
    EXPECT_TRUE(std::filesystem::exists(folder / "precious.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(saved / "link.txt"));
}

TEST_F(DownloadManagerTest, PrivateDownloadsAreNeverWritten) {
    const Uuid secret = Uuid::make();
    host.profiles[secret] = true;
    auto privateWindow = std::make_shared<FakeDownloadWindow>(queue, secret);
    host.windows.push_back(privateWindow);
    start();
    start(privateWindow);
    EXPECT_TRUE(front().privateMode);
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].profileID, profile);
}

TEST_F(DownloadManagerTest, TheFileKeepsTheNewest200) {
    std::vector<DownloadRecord> many;
    for (int i = 0; i < 250; ++i) {
        DownloadRecord record;
        record.id = Uuid::make();
        record.profileID = profile;
        record.windowID = window->id;
        record.name = "f" + std::to_string(i);
        record.finished = true;
        many.push_back(record);
    }
    writeDownloadRecords(records(), many);
    makeManager();
    ASSERT_EQ(manager->items().size(), 250u);
    manager->save();
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 200u);
    EXPECT_EQ(stored.front().name, "f0");
    EXPECT_EQ(stored.back().name, "f199");
    EXPECT_EQ(manager->items().size(), 250u);
}

TEST_F(DownloadManagerTest, ABadRecordsFileIsSetAsideAndLosesNothing) {
    writeText(records(), R"([{"id":"11111111-2222-3333-4444-555555555555"}])");
    writeText(transfers() / "11111111-2222-3333-4444-555555555555.partial", "kept");
    makeManager();
    EXPECT_TRUE(manager->items().empty());
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "mirl"))
        setAside = setAside || entry.path().filename().string().starts_with("downloads-unreadable-");
    EXPECT_TRUE(setAside);
    // This launch sweeps nothing the set-aside records may name.
    manager->pruneExpiredTransfers(7, clock.now());
    EXPECT_TRUE(std::filesystem::exists(transfers() / "11111111-2222-3333-4444-555555555555.partial"));
    start();
    EXPECT_EQ(decodeDownloadRecords(readFile(records())).size(), 1u);
}

TEST_F(DownloadManagerTest, RecordsReloadAsStoppedDownloads) {
    auto transfer = pausedHalfway();
    const Uuid id = front().id;
    makeManager();
    ASSERT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(front().id, id);
    EXPECT_EQ(front().error, "paused");
    EXPECT_TRUE(front().canResume());
    EXPECT_EQ(front().destination, saved / "a.bin");
    EXPECT_EQ(front().statistics.receivedBytes, 5);
}

TEST_F(DownloadManagerTest, TheLauncherShowsProgressThenACountThenNothing) {
    RecordingLauncher launcher;
    manager->launcher = &launcher;
    manager->save();
    EXPECT_TRUE(launcher.updates.empty());  // an idle start says nothing
    allowAndSaveAs("a.bin");
    auto a = start();
    ASSERT_FALSE(launcher.updates.empty());
    EXPECT_TRUE(launcher.updates.back().progressVisible);
    EXPECT_FALSE(launcher.updates.back().countVisible);
    auto b = start();
    EXPECT_EQ(launcher.updates.back().count, 2);
    EXPECT_TRUE(launcher.updates.back().countVisible);
    a->askDestination("a.bin", answerOf(4));
    allowAndSaveAs("b.bin");
    b->askDestination("b.bin", answerOf(4));
    a->receive("ab");
    queue.advance(std::chrono::milliseconds(17));  // progress shows at the next frame
    EXPECT_DOUBLE_EQ(launcher.updates.back().progress, 0.25);
    a->receive("cd");
    b->receive("abcd");
    a->finish();
    b->finish();
    settle();
    EXPECT_EQ(launcher.updates.back(), LauncherProgress{});
    const auto count = launcher.updates.size();
    manager->updateDockTile();
    EXPECT_EQ(launcher.updates.size(), count);  // nothing new to say
}

TEST_F(DownloadManagerTest, TheDockRefreshSamplesRunningTransfers) {
    auto transfer = startSaving("a.bin", 1000);
    transfer->received = 250;
    queue.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(front().statistics.receivedBytes, 250);
    ASSERT_TRUE(front().statistics.bytesPerSecond);
    EXPECT_DOUBLE_EQ(*front().statistics.bytesPerSecond, 500);
    EXPECT_EQ(manager->progress.summary(profile).count, 1);
    transfer->receive(std::string(750, 'x'));
    transfer->finish();
    settle();
    EXPECT_EQ(manager->progress.summary(profile).count, 0);
    // Idle: no refresh is left waiting.
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// Bytes that arrive without a progress notice from the engine (it drops the notices of the last
// chunks before a pause) still show: the refresh reads the transfer.
TEST_F(DownloadManagerTest, TheRefreshFollowsBytesThatCameWithoutANotice) {
    auto transfer = startSaving("big.bin", 100'000'000);
    int published = 0;
    auto counted = front().changed.connect([&] { ++published; });
    struct Case {
        std::int64_t received;
        const char* shown;
    };
    for (const auto& c : {Case{19'990'000, "19%"}, Case{20'000'000, "20%"}, Case{60'000'000, "60%"}}) {
        transfer->received = c.received;
        const int before = published;
        queue.advance(std::chrono::milliseconds(250));
        EXPECT_EQ(front().statusText(), c.shown);
        EXPECT_GT(published, before) << c.shown << " was never told";
    }
    counted.disconnect();
    transfer->finish();
    settle();
}

// Each session save asks the manager to save: only a change of a record writes the file again.
TEST_F(DownloadManagerTest, TheRecordsFileIsWrittenOnlyWhenARecordChanged) {
    auto transfer = pausedHalfway();
    auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(records().c_str(), &info), 0);
        return info.st_ino;
    };
    auto written = inode();
    for (int save = 0; save < 3; ++save) manager->save();
    EXPECT_EQ(inode(), written);
    manager->remove(front());
    manager->save();
    EXPECT_NE(inode(), written);
    EXPECT_TRUE(decodeDownloadRecords(readFile(records())).empty());
}

// A manager that started from a file of two finished downloads of the fixture's window, f0 and
// f1, dated a day apart.
struct TwoStoredRecordsTest : DownloadManagerTest {
    std::vector<DownloadRecord> file = std::vector<DownloadRecord>(2);
    void SetUp() override {
        DownloadManagerTest::SetUp();
        for (std::size_t i = 0; i < file.size(); ++i) {
            file[i].id = Uuid::make();
            file[i].profileID = profile;
            file[i].windowID = window->id;
            file[i].name = "f" + std::to_string(i);
            file[i].date = Date::fromUnixSeconds(1.7e9 - 86400.0 * static_cast<double>(i));
            file[i].finished = true;
        }
        writeDownloadRecords(records(), file);
        makeManager();
    }
};

// The main thread only hands the records over: the file changes when the background job runs,
// a save with nothing changed gives it no job, and `written` comes after the write.
TEST_F(TwoStoredRecordsTest, TheRecordsAreWrittenOnTheBackgroundQueue) {
    background.runsAtOnce = false;
    for (int save = 0; save < 3; ++save) manager->save();
    EXPECT_EQ(background.pendingCount(), 0u);  // the file holds them already

    const auto before = readFile(records());
    manager->clearRecords(profile, file[0].date);
    EXPECT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(background.pendingCount(), 1u);
    EXPECT_EQ(readFile(records()), before);
    bool written = false;
    manager->save([&] { written = true; });
    queue.runUntilIdle();
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(records()), before);

    background.runAll();
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "f1");
    EXPECT_FALSE(written);  // it reaches the main thread through its queue
    queue.runUntilIdle();
    EXPECT_TRUE(written);
}

// A write made at once (for work that reads the file next) lands before the queued ones, which
// then must not put older records back.
TEST_F(TwoStoredRecordsTest, AQueuedWriteNeverGoesOverANewerOne) {
    background.runsAtOnce = false;
    manager->clearRecords(profile, file[0].date);
    front().name = "renamed";
    manager->saveNow();
    auto now = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].name, "renamed");
    background.runAll();
    queue.runUntilIdle();
    EXPECT_EQ(decodeDownloadRecords(readFile(records())), now);
}

// The ends of a run that must leave the records still queued on disk before they return.
struct QueuedRecordsEnd {
    const char* name;
    std::function<void(std::unique_ptr<DownloadManager>&)> end;
};

void PrintTo(const QueuedRecordsEnd& end, std::ostream* out) { *out << end.name; }

struct QueuedRecordsTest : TwoStoredRecordsTest, ::testing::WithParamInterface<QueuedRecordsEnd> {};

TEST_P(QueuedRecordsTest, AreOnDiskOnceTheEndReturns) {
    background.runsAtOnce = false;
    manager->clearRecords(profile, file[0].date);
    GetParam().end(manager);
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "f1");
    const auto text = readFile(records());
    background.runAll();
    EXPECT_EQ(readFile(records()), text);
}

INSTANTIATE_TEST_SUITE_P(
    DownloadManager, QueuedRecordsTest,
    ::testing::Values(
        // A write at once (the quit writes so, and the program ends) makes them, even when nothing
        // changed since they were handed over.
        QueuedRecordsEnd{"AWriteAtOnce",
                         [](std::unique_ptr<DownloadManager>& manager) { manager->saveNow(); }},
        // The manager that goes (the program ends) writes what its queue still holds.
        QueuedRecordsEnd{"AManagerThatGoes",
                         [](std::unique_ptr<DownloadManager>& manager) { manager.reset(); }}),
    [](const ::testing::TestParamInfo<QueuedRecordsEnd>& info) { return std::string(info.param.name); });

// A first launch has no download to keep: no file is written for an empty list.
TEST_F(DownloadManagerTest, AFirstLaunchWritesNoEmptyRecordsFile) {
    manager->save();
    manager->saveNow();
    EXPECT_FALSE(std::filesystem::exists(records()));
    start();
    EXPECT_EQ(decodeDownloadRecords(readFile(records())).size(), 1u);
}

// A write that failed leaves the manager knowing the file is behind: the next save writes, even
// with nothing changed since.
TEST_F(TwoStoredRecordsTest, AFailedRecordsWriteIsMadeAgainAtTheNextSave) {
    std::filesystem::remove(records());
    std::filesystem::create_directory(records());  // nothing can be renamed over it
    front().name = "renamed";
    manager->save();
    queue.runUntilIdle();
    EXPECT_TRUE(std::filesystem::is_directory(records()));
    std::filesystem::remove(records());
    manager->save();
    queue.runUntilIdle();
    auto stored = decodeDownloadRecords(readFile(records()));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "renamed");
}

// The engine reports every chunk it writes: a burst of them within one frame reaches the item's
// rows and the tray summary once, and never makes every window refresh.
TEST_F(DownloadManagerTest, ProgressReachesTheRowsOnceAFrameAndNeverTheWindows) {
    auto transfer = startSaving("a.bin", 1000);
    settle();
    int rowUpdates = 0, windowUpdates = 0, summaries = 0;
    auto row = front().changed.connect([&] { ++rowUpdates; });
    auto windows = manager->objectWillChange.connect([&] { ++windowUpdates; });
    auto tray = manager->progress.changed.connect([&] { ++summaries; });
    for (int chunk = 0; chunk < 50; ++chunk) transfer->receive(std::string(10, 'x'));
    EXPECT_DOUBLE_EQ(front().fraction, 0.5);  // the item itself is current at once
    EXPECT_EQ(rowUpdates, 0);
    queue.advance(std::chrono::milliseconds(17));
    EXPECT_EQ(rowUpdates, 1);
    EXPECT_EQ(summaries, 1);
    EXPECT_DOUBLE_EQ(manager->progress.summary(profile).fraction, 0.5);

    // Another frame's bytes show in their own frame; a frame without any shows nothing.
    transfer->receive(std::string(250, 'x'));
    queue.advance(std::chrono::milliseconds(17));
    EXPECT_EQ(rowUpdates, 2);
    queue.advance(std::chrono::milliseconds(17));
    EXPECT_EQ(rowUpdates, 2);
    EXPECT_EQ(windowUpdates, 0);

    // Finishing is a change of state the windows do hear of.
    transfer->receive(std::string(250, 'x'));
    transfer->finish();
    settle();
    EXPECT_GT(windowUpdates, 0);
    EXPECT_TRUE(front().finished);
    row.disconnect();
    windows.disconnect();
    tray.disconnect();
}

// The data folder read-only to the unprivileged user the tests run as, and what the manager tells.
struct UnwritableRecordsTest : DownloadManagerTest {
    std::vector<std::string> problems;
    std::filesystem::path data;
    void SetUp() override {
        DownloadManagerTest::SetUp();
        data = folder / "mirl";
        manager->fileProblem = [this](const std::string& text) { problems.push_back(text); };
        ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
    }
};

TEST_F(UnwritableRecordsTest, AreToldOnceUntilAWriteWorksAgain) {
    runUnprivileged(folder.path(), [&] {
        start();
        settle();
        start();
        settle();
        // Each save tried again; the user heard of it once.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_TRUE(problems[0].starts_with("The download records couldn’t be written: ")) << problems[0];
        EXPECT_NE(problems[0].find("Permission denied"), std::string::npos) << problems[0];
        EXPECT_FALSE(std::filesystem::exists(records()));

        // Writable again: the next save writes every record, and a later failure is told anew.
        ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
        manager->save();
        settle();
        EXPECT_EQ(decodeDownloadRecords(readFile(records())).size(), 2u);
        ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
        start();
        settle();
        EXPECT_EQ(problems.size(), 2u);
        ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    });
}

TEST_F(UnwritableRecordsTest, AFailedWriteAsTheProgramEndsIsToldBeforeItEnds) {
    runUnprivileged(folder.path(), [&] {
        // The quit's save: its write fails on the background, and the main loop runs no more.
        start();
        background.runAll();
        EXPECT_TRUE(problems.empty());
        manager->waitForWrites();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_TRUE(problems[0].starts_with("The download records couldn’t be written: ")) << problems[0];
        // The report still queued tells nothing more.
        settle();
        EXPECT_EQ(problems.size(), 1u);
        ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    });
}
