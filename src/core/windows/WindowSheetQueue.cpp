#include "core/windows/WindowSheetQueue.h"

#include "core/base/MainQueue.h"

namespace mirl {

WindowSheetQueue::WindowSheetQueue(MainQueue& mainQueue, std::function<bool(const Uuid&)> canShow)
    : mainQueue_(mainQueue), canShow_(std::move(canShow)) {}

void WindowSheetQueue::enqueue(const Uuid& window, Start start, Cancel cancel) {
    sheets_[window].push_back({std::move(start), std::move(cancel)});
    presentNext(window);
}

void WindowSheetQueue::presentNext(const Uuid& window) {
    while (!isPresenting(window)) {
        auto found = sheets_.find(window);
        if (found == sheets_.end() || found->second.empty()) return;
        if (canShow_(window)) {
            std::uint64_t token = ++nextToken_;
            presenting_[window] = token;
            // A copy: the start may queue more requests for this window.
            Start start = found->second.front().start;
            start(lifetime_.guard([window, token](WindowSheetQueue& queue) { queue.finish(window, token); }));
            return;
        }
        Cancel cancel = std::move(found->second.front().cancel);
        found->second.pop_front();
        if (cancel) cancel();
    }
}

void WindowSheetQueue::finish(const Uuid& window, std::uint64_t token) {
    auto found = presenting_.find(window);
    // Only the request on screen may end itself; a late call from an earlier one is ignored.
    if (found == presenting_.end() || found->second != token) return;
    presenting_.erase(found);
    auto queue = sheets_.find(window);
    if (queue != sheets_.end() && !queue->second.empty()) queue->second.pop_front();
    // The next sheet starts on a later turn, never inside the ending sheet's handler.
    mainQueue_.post(lifetime_.guard([window](WindowSheetQueue& self) { self.presentNext(window); }));
}

void WindowSheetQueue::release(const Uuid& window) {
    auto found = sheets_.find(window);
    std::deque<Request> requests;
    if (found != sheets_.end()) {
        requests = std::move(found->second);
        sheets_.erase(found);
    }
    bool onScreen = isPresenting(window);
    presenting_.erase(window);
    for (std::size_t i = onScreen ? 1 : 0; i < requests.size(); ++i)
        if (requests[i].cancel) requests[i].cancel();
}

std::size_t WindowSheetQueue::count(const Uuid& window) const {
    auto found = sheets_.find(window);
    return found == sheets_.end() ? 0 : found->second.size();
}

}  // namespace mirl
