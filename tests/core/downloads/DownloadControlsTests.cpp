#include <gtest/gtest.h>

#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadManager.h"

namespace mirl {
namespace {

DownloadItem saved(bool missing) {
    DownloadItem item;
    item.finished = true;
    item.destination = "/tmp/file.pdf";
    item.fileMissing = missing;
    return item;
}

std::vector<DownloadAction> actions(const std::vector<DownloadControl>& controls) {
    std::vector<DownloadAction> out;
    for (const auto& control : controls) out.push_back(control.action);
    return out;
}

TEST(DownloadItemTest, StatusTextFollowsTheState) {
    struct Case {
        DownloadItem item;
        const char* text;
    };
    DownloadItem running;
    running.fraction = 0.426;
    DownloadItem cancelled;
    cancelled.error = "Transfer Cancelled by the user";
    DownloadItem failed;
    failed.error = "network lost";
    DownloadItem unsaved = failed;
    unsaved.awaitingSave = true;
    DownloadItem overfull;
    overfull.fraction = 1.7;
    const Case cases[] = {
        {saved(false), "saved"}, {saved(true), "deleted"},  {running, "42%"},     {DownloadItem{}, "0%"},
        {cancelled, "cancelled"}, {failed, "failed"},       {unsaved, "save failed"}, {overfull, "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.item.statusText(), c.text) << c.text;
}

TEST(DownloadControlsTest, TheButtonsFollowTheDownloadsState) {
    const auto kept = downloadControls(saved(false), true);
    EXPECT_EQ(actions(kept), (std::vector{DownloadAction::open, DownloadAction::showInFolder}));
    EXPECT_EQ(kept[0].size, 12);
    EXPECT_TRUE(kept[0].enabled);
    for (const auto& control : downloadControls(saved(true), true)) EXPECT_FALSE(control.enabled);

    DownloadItem running;
    running.running = true;
    running.starting = true;
    const auto busy = downloadControls(running, false);
    EXPECT_EQ(actions(busy), (std::vector{DownloadAction::pause, DownloadAction::stop}));
    EXPECT_FALSE(busy[0].enabled);  // nothing to pause while it starts
    EXPECT_TRUE(busy[1].enabled);

    DownloadItem stopped;
    stopped.error = "cancelled";
    stopped.canResume = stopped.canRestart = true;
    EXPECT_EQ(actions(downloadControls(stopped, true)), (std::vector{DownloadAction::resume, DownloadAction::cancel}));
    EXPECT_TRUE(downloadControls(stopped, false).empty());
    stopped.canResume = false;
    EXPECT_EQ(actions(downloadControls(stopped, true)), (std::vector{DownloadAction::restart}));
    stopped.awaitingSave = true;
    EXPECT_EQ(actions(downloadControls(stopped, true)), (std::vector{DownloadAction::saveAgain}));
    stopped = DownloadItem{};
    stopped.error = "failed";
    EXPECT_TRUE(downloadControls(stopped, true).empty());
}

TEST(DownloadControlsTest, TheMenuOffersWhatApplies) {
    auto titles = [](const std::vector<DownloadMenuItem>& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu) out.push_back(item.action ? item.title : "—");
        return out;
    };
    auto item = saved(true);
    item.sourceAddress = "https://files.example/a.pdf";
    const auto kept = downloadMenu(item, true);
    EXPECT_EQ(titles(kept), (std::vector<std::string>{"open", "show in the file manager", "—", "copy download link",
                                                      "—", "remove from list"}));
    EXPECT_FALSE(kept[0].enabled);

    DownloadItem running;
    running.running = true;
    EXPECT_EQ(titles(downloadMenu(running, true)), (std::vector<std::string>{"open when finished", "pause", "stop"}));

    DownloadItem stopped;
    stopped.error = "stopped";
    stopped.canResume = stopped.canRestart = stopped.awaitingSave = true;
    EXPECT_EQ(titles(downloadMenu(stopped, true)),
              (std::vector<std::string>{"open when finished", "save again…", "resume", "restart", "cancel", "—",
                                        "remove from list"}));
    EXPECT_EQ(titles(downloadMenu(stopped, false)),
              (std::vector<std::string>{"open when finished", "—", "remove from list"}));
}

TEST(DownloadManagerTest, PerformKeepsTheListAndHandsTransfersOn) {
    DownloadManager manager;
    DownloadItem running, done;
    running.running = true;
    done.finished = true;
    manager.items = {running, done};
    std::vector<DownloadAction> asked;
    manager.transferAction.connect([&](const Uuid& id, DownloadAction action) {
        EXPECT_EQ(id, running.id);
        asked.push_back(action);
    });
    manager.perform(running.id, DownloadAction::remove);  // a running download stays
    EXPECT_EQ(manager.items.get().size(), 2u);
    manager.perform(running.id, DownloadAction::openWhenFinished);
    EXPECT_TRUE(manager.items.get()[0].openWhenFinished);
    manager.perform(running.id, DownloadAction::pause);
    manager.perform(running.id, DownloadAction::stop);
    EXPECT_EQ(asked, (std::vector{DownloadAction::pause, DownloadAction::stop}));
    manager.perform(done.id, DownloadAction::remove);
    ASSERT_EQ(manager.items.get().size(), 1u);
    EXPECT_EQ(manager.items.get()[0].id, running.id);
    manager.perform(Uuid::make(), DownloadAction::remove);  // unknown: nothing
    EXPECT_EQ(manager.items.get().size(), 1u);
}

}  // namespace
}  // namespace mirl
