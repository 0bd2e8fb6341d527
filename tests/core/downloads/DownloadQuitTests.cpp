/*
 * Checks what DownloadManager::prepareToQuit does to the list of downloads before the program
 * ends. Items go in through manager.items, the call marks active ones as paused and signals
 * transferAction for a running one, and the callback reports that quitting may go on. The signals
 * are connected before the call because they fire during it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/app/QuitChecks.h"
#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadManager.h"

using namespace mirl;

namespace {

// Lets a table row build its item in place: a default item is altered by the callback and
// returned.
DownloadItem downloadWith(const std::function<void(DownloadItem&)>& change) {
    DownloadItem item;
    change(item);
    return item;
}

}  // namespace

TEST(DownloadQuit, PreparingToQuitPausesWhatRunsOrStartsAndLeavesTheRestAlone) {
    struct Case {
        const char* name;
        DownloadItem item;
        bool paused;
        bool canResume;
        bool pauseAsked;
    };
    // A starting download is paused too, but can't be resumed and gets no pause request. A stopped
    // one that could already be resumed keeps that ability without being marked paused.
    const Case cases[] = {
        {"running", downloadWith([](auto& d) {
             d.running = true;
             d.fraction = 0.4;
         }),
         true, true, true},
        {"starting", downloadWith([](auto& d) { d.starting = true; }), true, false, false},
        {"finished", downloadWith([](auto& d) { d.finished = true; }), false, false, false},
        {"failed", downloadWith([](auto& d) { d.error = "no space left"; }), false, false, false},
        {"stopped", downloadWith([](auto& d) { d.canResume = true; }), false, true, false},
    };
    DownloadManager manager;
    std::vector<DownloadItem> list;
    for (const auto& c : cases) list.push_back(c.item);
    manager.items = list;
    std::vector<Uuid> pauseAsked;
    manager.transferAction.connect([&](const Uuid& id, DownloadAction action) {
        if (action == DownloadAction::pause) pauseAsked.push_back(id);
    });
    // Connected after the list is set, so the count covers the call alone. Two items change, yet
    // one announcement is expected.
    int announced = 0;
    manager.objectWillChange.connect([&] { ++announced; });
    bool done = false;
    manager.prepareToQuit([&] { done = true; });

    EXPECT_TRUE(done);
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(manager.items->size(), std::size(cases));
    // Requests are matched to items by id, so the ids in the list must differ for these counts to
    // hold.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& item = manager.items->at(i);
        EXPECT_EQ(item.error == std::optional<std::string>("paused"), c.paused) << c.name;
        EXPECT_EQ(item.canResume, c.canResume) << c.name;
        EXPECT_FALSE(item.running) << c.name;
        EXPECT_EQ(std::count(pauseAsked.begin(), pauseAsked.end(), item.id), c.pauseAsked ? 1 : 0) << c.name;
        // Nothing paused holds the next quit.
        EXPECT_FALSE(isActiveDownload(item, item.running)) << c.name;
    }
    // The loop shows just that these errors aren't "paused"; here the finished item must still
    // have none and the failed one its own text.
    EXPECT_EQ(manager.items->at(2).error, std::nullopt);
    EXPECT_EQ(manager.items->at(3).error, std::optional<std::string>("no space left"));
}

// The callback must run even when there is nothing to pause, or the quit would wait forever; an
// unchanged list is not announced.
TEST(DownloadQuit, WithNothingRunningTheQuitGoesOnAtOnce) {
    DownloadManager manager;
    manager.items = std::vector<DownloadItem>{downloadWith([](auto& d) { d.finished = true; })};
    int announced = 0;
    manager.objectWillChange.connect([&] { ++announced; });
    bool done = false;
    manager.prepareToQuit([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(announced, 0);
}
