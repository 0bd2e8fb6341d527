/*
 * Pins how a download's fields turn into what the user sees: status word, buttons, menu entries
 * and detail lines. Items are built by hand in a given state and passed to the functions under
 * test, so no manager or real transfer runs. The helpers reduce controls and menus to plain lists,
 * which makes both content and order part of each expectation.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadItem.h"
#include "support/FakeDownloads.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace mirl::test;

namespace {

std::shared_ptr<DownloadItem> makeItem() {
    return std::make_shared<DownloadItem>(Uuid::make(), Uuid::make(), Uuid::make(), Date{});
}

// The missing flag is set by hand and nothing here creates the destination, so these tests
// describe the item's state and not the disk.
std::shared_ptr<DownloadItem> saved(bool missing) {
    auto item = makeItem();
    item->finished = true;
    item->destination = "/tmp/file.pdf";
    item->fileMissing = missing;
    item->fraction = 1;
    return item;
}

std::vector<DownloadAction> actions(const std::vector<DownloadControl>& controls) {
    std::vector<DownloadAction> out;
    for (const auto& control : controls) out.push_back(control.action);
    return out;
}

std::vector<std::string> titles(const std::vector<DownloadMenuItem>& menu) {
    std::vector<std::string> out;
    // An entry without an action is a separator and shows up as a dash, whatever its title.
    for (const auto& item : menu) out.push_back(item.action ? item.title : "—");
    return out;
}

}  // namespace

TEST(DownloadItemStatus, TheStatusFollowsTheState) {
    struct Case {
        std::shared_ptr<DownloadItem> item;
        const char* text;
    };
    auto running = makeItem();
    // Progress is cut, not rounded: 0.999 reads 99%, so 100% appears only at a full fraction.
    running->fraction = 0.999;
    auto full = makeItem();
    full->fraction = 1;
    full->download = std::make_shared<ScriptedTransfer>();
    auto cancelled = makeItem();
    // The status is found inside the error text regardless of case, so this long message still
    // reads "cancelled".
    cancelled->error = "Transfer CANCELLED by the user";
    auto failed = makeItem();
    failed->error = "network lost";
    auto unsaved = makeItem();
    unsaved->error = "interrupted";
    // With all bytes received, the same kind of error means the saving went wrong, hence "save
    // failed" and not "failed".
    unsaved->transferComplete = true;
    const Case cases[] = {
        {saved(false), "saved"}, {saved(true), "deleted"},  {running, "99%"},          {makeItem(), "0%"},
        {full, "100%"},          {cancelled, "cancelled"}, {failed, "failed"},        {unsaved, "save failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.item->statusText(), c.text) << c.text;
}

TEST(DownloadItemStatus, ActiveMeansRunningOrStartingWithoutAnError) {
    auto item = makeItem();
    EXPECT_FALSE(item->isActive());
    item->starting = true;
    EXPECT_TRUE(item->isActive());
    item->starting = false;
    item->download = std::make_shared<ScriptedTransfer>();
    EXPECT_TRUE(item->isActive());
    // The transfer is still attached here; an error alone is enough to make the item inactive.
    item->error = "paused";
    EXPECT_FALSE(item->isActive());
}

TEST(DownloadControls, TheButtonsFollowTheDownloadsState) {
    const auto kept = downloadControls(*saved(false), true);
    EXPECT_EQ(actions(kept), (std::vector{DownloadAction::open, DownloadAction::showInFolder}));
    EXPECT_EQ(kept[0].size, 12);
    EXPECT_EQ(kept[1].label, "show in the file manager");
    for (const auto& control : downloadControls(*saved(true), true)) EXPECT_FALSE(control.enabled);

    auto starting = makeItem();
    starting->starting = true;
    const auto busy = downloadControls(*starting, false);
    EXPECT_EQ(actions(busy), (std::vector{DownloadAction::pause, DownloadAction::stop}));
    // An item that is starting has no transfer to pause yet, but it can already be stopped.
    EXPECT_FALSE(busy[0].enabled);
    EXPECT_TRUE(busy[1].enabled);

    auto stopped = makeItem();
    stopped->error = "paused";
    // The fields decide in order: resume data gives resume and cancel, a source address alone
    // gives restart, and neither gives no buttons. With the second argument false, a stopped item
    // offers none of these even when it has the data.
    stopped->resumeData = Bytes{"x"};
    stopped->sourceURL = "https://a.test/f";
    EXPECT_EQ(actions(downloadControls(*stopped, true)), (std::vector{DownloadAction::resume, DownloadAction::cancel}));
    EXPECT_TRUE(downloadControls(*stopped, false).empty());
    stopped->resumeData.reset();
    EXPECT_EQ(actions(downloadControls(*stopped, true)), (std::vector{DownloadAction::restart}));
    stopped->sourceURL.reset();
    EXPECT_TRUE(downloadControls(*stopped, true).empty());

    TempDir folder;
    auto unsaved = makeItem();
    unsaved->error = "transfer complete, save failed: no room";
    unsaved->fraction = 1;
    unsaved->transferComplete = true;
    unsaved->sourceURL = "https://a.test/f";
    unsaved->transfer = folder / "t";
    // The received bytes must be on disk for this case. The temporary stream closes at the end of
    // the statement, so the file is complete before the controls are asked for.
    std::ofstream(folder / "t") << "x";
    EXPECT_EQ(actions(downloadControls(*unsaved, true)), (std::vector{DownloadAction::saveAgain}));
    EXPECT_EQ(titles(downloadMenu(*unsaved, true)),
              (std::vector<std::string>{"open when finished", "save again…", "—", "copy download link", "—",
                                        "remove from list"}));
}

TEST(DownloadControls, TheMenuOffersWhatApplies) {
    auto item = saved(true);
    item->sourceURL = "https://files.example/a.pdf";
    const auto kept = downloadMenu(*item, true);
    EXPECT_EQ(titles(kept), (std::vector<std::string>{"open", "show in the file manager", "—", "copy download link",
                                                      "—", "remove from list"}));
    EXPECT_FALSE(kept[0].enabled);

    auto running = makeItem();
    running->download = std::make_shared<ScriptedTransfer>();
    running->openWhenFinished = true;
    auto menu = downloadMenu(*running, true);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"open when finished", "pause", "stop"}));
    EXPECT_EQ(menu[0].checked, true);

    auto paused = makeItem();
    paused->error = "paused";
    paused->resumeData = Bytes{"x"};
    paused->sourceURL = "https://a.test/f";
    // The menu has room for restart beside resume, while the buttons for the same state show only
    // resume and cancel.
    EXPECT_EQ(titles(downloadMenu(*paused, true)),
              (std::vector<std::string>{"open when finished", "resume", "restart", "cancel", "—", "copy download link",
                                        "—", "remove from list"}));
    EXPECT_EQ(titles(downloadMenu(*paused, false)),
              (std::vector<std::string>{"open when finished", "—", "copy download link", "—", "remove from list"}));
}

TEST(DownloadControls, TheDetailLinesSayWhatIsKnown) {
    auto running = makeItem();
    running->download = std::make_shared<ScriptedTransfer>();
    // The fields are received bytes, total, elapsed seconds and bytes per second; 185 s reads 3m
    // 5s. Without a total no remaining time can be worked out, even with a known speed.
    running->statistics = {1'200'000, std::nullopt, 185, 300'000.0};
    EXPECT_EQ(downloadSizeText(*running), "1.2\u00A0MB · total size unknown · 300.0\u00A0kB/s");
    EXPECT_EQ(downloadTimeText(*running), "3m 5s elapsed · estimating time remaining…");
    // 19,560,000 less 1,200,000 leaves 18,360,000 bytes, which at 300,000 a second take 61.2 s;
    // this is rounded up to 1m 2s.
    running->statistics.totalBytes = 19'560'000;
    EXPECT_EQ(downloadTimeText(*running), "3m 5s elapsed · about 1m 2s remaining");
    // More has arrived than the announced total, so the remainder would be negative and the text
    // falls back to estimating.
    running->statistics.receivedBytes = 20'000'000;
    EXPECT_EQ(downloadTimeText(*running), "3m 5s elapsed · estimating time remaining…");

    auto done = saved(false);
    EXPECT_EQ(downloadSizeText(*done), "file size unavailable");
    EXPECT_EQ(downloadTimeText(*done), std::nullopt);
    // A finished item shows one size and its elapsed time, with no speed or remaining time. Before
    // the figures were set, it had no time line at all.
    done->statistics = {2000, 2000, 4, std::nullopt};
    EXPECT_EQ(downloadSizeText(*done), "2.0\u00A0kB");
    EXPECT_EQ(downloadTimeText(*done), "4s elapsed");
}
