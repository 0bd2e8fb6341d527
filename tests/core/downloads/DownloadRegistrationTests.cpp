/*
 * Registers page downloads with a DownloadManager and plays the engine's part by hand, checking
 * how the item list follows. A test hands over a ScriptedTransfer, fires the callbacks the manager
 * gave it through follow(), and reads manager.items after each report. Those callbacks exist only
 * once registerDownload has run. The manager is expected to empty them again when the transfer
 * ends or when the manager itself is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadManager.h"

using namespace mirl;

namespace {

// A transfer whose engine reports come from the test.
struct ScriptedTransfer final : PageDownload {
    std::string address() const override { return "https://files.test/notes.txt"; }
    // The failed callback is copied before it is called, because the manager empties events while
    // it handles the report, which would otherwise destroy the function that is still running.
    void cancel() override {
        ++cancels;
        // The engine reports a cancelled transfer as failed.
        if (auto failed = events.failed) failed("cancelled");
    }
    void follow(PageDownloadEvents e) override { events = std::move(e); }
    PageDownloadEvents events;
    int cancels = 0;
};

// Keeps the request beside its transfer, so a test can compare an item's window and click origin
// with what was registered.
struct Registered {
    std::shared_ptr<ScriptedTransfer> transfer = std::make_shared<ScriptedTransfer>();
    DownloadRequest request;
};

Registered registered(DownloadManager& manager, const Uuid& profileID) {
    Registered r;
    r.request = DownloadRequest{
        r.transfer, Uuid::make(), profileID, {}, DownloadClickOrigin{40, 60, std::chrono::seconds(3)}};
    manager.registerDownload(r.request);
    return r;
}

}  // namespace

TEST(DownloadRegistration, APagesDownloadIsANewItemAtTheFrontThatFollowsItsTransfer) {
    DownloadManager manager;
    const Uuid profile = Uuid::make();
    auto older = registered(manager, profile);
    int changes = 0;
    // Connected after the older registration, so the count covers the newer one alone.
    manager.objectWillChange.connect([&] { ++changes; });
    auto newer = registered(manager, profile);
    EXPECT_GT(changes, 0);

    ASSERT_EQ(manager.items->size(), 2u);
    const DownloadItem& item = manager.items->front();
    EXPECT_EQ(item.profileID, profile);
    EXPECT_EQ(item.windowID, newer.request.ownerWindowID);
    EXPECT_EQ(item.name, "preparing download…");
    EXPECT_EQ(item.sourceAddress, std::optional<std::string>("https://files.test/notes.txt"));
    EXPECT_EQ(item.clickOrigin, newer.request.clickOrigin);
    EXPECT_TRUE(item.running);
    EXPECT_EQ(item.statusText(), "0%");
    // Copied here because the reports below may change or replace the list's elements. The tests
    // fetch front() again after each report instead of going on with this reference.
    const Uuid newerID = item.id;

    newer.transfer->events.named("notes.txt");
    newer.transfer->events.progressed(0.42);
    EXPECT_EQ(manager.items->front().name, "notes.txt");
    EXPECT_EQ(manager.items->front().statusText(), "42%");
    // A report outside 0…1 or not a number is kept within the bar.
    newer.transfer->events.progressed(std::nan(""));
    EXPECT_EQ(manager.items->front().fraction, 0);

    // The fraction is still 0 from the report above, yet the text becomes "saved": the finished
    // state decides the text, not the fraction. The id stays, so the same item has changed state.
    newer.transfer->events.finished("/home/ann/Downloads/notes.txt");
    const DownloadItem& saved = manager.items->front();
    EXPECT_EQ(saved.id, newerID);
    EXPECT_TRUE(saved.finished);
    EXPECT_FALSE(saved.running);
    EXPECT_EQ(saved.destination, std::filesystem::path("/home/ann/Downloads/notes.txt"));
    EXPECT_EQ(saved.statusText(), "saved");
    // The ended transfer reports nothing more.
    EXPECT_FALSE(newer.transfer->events.progressed);

    // The older one is still running; the user stops it from its controls.
    EXPECT_TRUE(manager.items.get()[1].running);
    // perform() reaches the transfer's cancel(), which reports "cancelled" back into the manager
    // before returning, so the new state can be read on the next line. A stop by the user reads
    // "cancelled", where an engine failure reads "failed".
    manager.perform(manager.items.get()[1].id, DownloadAction::cancel);
    EXPECT_EQ(older.transfer->cancels, 1);
    EXPECT_EQ(manager.items.get()[1].statusText(), "cancelled");
    EXPECT_FALSE(manager.items.get()[1].running);
    EXPECT_FALSE(older.transfer->events.failed);
}

TEST(DownloadRegistration, AFailedTransferKeepsTheEnginesMessageAndForgettingTheProfileStopsItsTransfers) {
    DownloadManager manager;
    const Uuid kept = Uuid::make(), forgotten = Uuid::make();
    auto failing = registered(manager, kept);
    failing.transfer->events.failed("no space left on the disk");
    EXPECT_EQ(manager.items->front().error, std::optional<std::string>("no space left on the disk"));
    EXPECT_EQ(manager.items->front().statusText(), "failed");

    // Forgetting a profile cancels its running transfer and also drops the item, although cancel()
    // reports a failure in the middle of that work. The failed item of the other profile must
    // survive.
    auto running = registered(manager, forgotten);
    manager.forgetProfile(forgotten);
    EXPECT_EQ(running.transfer->cancels, 1);
    ASSERT_EQ(manager.items->size(), 1u);
    EXPECT_EQ(manager.items->front().profileID, kept);
}

// The test's own shared_ptr keeps the transfer alive past the manager, so a late engine report
// must find no callback leading into a manager that is gone.
TEST(DownloadRegistration, AManagerThatGoesFirstStopsListeningToItsTransfers) {
    auto transfer = std::make_shared<ScriptedTransfer>();
    {
        DownloadManager manager;
        manager.registerDownload(DownloadRequest{transfer, Uuid::make(), Uuid::make(), {}, std::nullopt});
        // Shows that the callbacks were set at all; without this the checks after the scope would
        // pass for a transfer nobody had followed.
        EXPECT_TRUE(transfer->events.finished);
        EXPECT_FALSE(manager.items->front().clickOrigin);
    }
    EXPECT_FALSE(transfer->events.finished);
    EXPECT_FALSE(transfer->events.progressed);
}
