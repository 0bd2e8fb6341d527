#include "core/tabs/ShownTabFirst.h"

#include <optional>

#include "core/base/MainQueue.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/WebPage.h"

namespace mirl {

namespace {

struct HeldLoads {
    explicit HeldLoads(MainQueue& queue) : queue(queue) {}
    MainQueue& queue;
    std::vector<HeldTabLoad> others;
    std::size_t next = 0;
    std::vector<sigc::connection> watches;
    std::optional<MainQueue::TaskID> patience;
    bool released = false;
};

void loadNext(const std::shared_ptr<HeldLoads>& held) {
    while (held->next < held->others.size()) {
        const auto& load = held->others[held->next++];
        auto tab = load.tab.lock();
        // Shown (which loads it), navigated or closed meanwhile: nothing is held for it any more.
        if (!tab || tab->isDisposed.get() || tab->loaded) continue;
        tab->load(load.address, false);
        if (held->next < held->others.size()) held->queue.postAfterDrawing([held] { loadNext(held); });
        return;
    }
}

// Taken by value: the watch whose slot holds the last other reference may be what calls it.
void release(std::shared_ptr<HeldLoads> held) {
    if (held->released) return;
    held->released = true;
    for (auto& watch : held->watches) watch.disconnect();
    held->watches.clear();
    if (held->patience) held->queue.cancel(*held->patience);
    held->patience.reset();
    held->queue.postAfterDrawing([held] { loadNext(held); });
}

}  // namespace

void loadShownTabFirst(BrowserTab& shown, std::vector<HeldTabLoad> others, std::chrono::nanoseconds patience) {
    if (others.empty()) return;
    auto held = std::make_shared<HeldLoads>(shown.mainQueue());
    held->others = std::move(others);
    WebPage* page = shown.existingWebView().get();
    if (!page || shown.isDisposed.get()) {
        release(held);
        return;
    }
    // Any end of the shown page's wait will do: a commit, a failure, its web process gone, or
    // the patience running out on a page that never answers.
    held->watches.push_back(page->navigationCommitted().connect([held](NavigationHandle) { release(held); }));
    held->watches.push_back(
        page->navigationFailed().connect([held](NavigationHandle, const NavigationError&) { release(held); }));
    held->watches.push_back(page->webProcessTerminated().connect([held] { release(held); }));
    held->patience = held->queue.postAfter(patience, [held] {
        held->patience.reset();
        release(held);
    });
}

}  // namespace mirl
