#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"

namespace mirl {

class MainQueue;

// The window-modal sheets of every browser window: one on screen per window at a time, first
// come first served; windows run independently. A request that can't be shown (window gone,
// not on screen, closing) is cancelled instead, so every caller gets exactly one answer.
class WindowSheetQueue {
public:
    using Done = std::function<void()>;
    // Puts the sheet on screen; calls `done` once it has ended and its answer is delivered.
    using Start = std::function<void(Done done)>;
    using Cancel = std::function<void()>;

    // `canShow` tells whether the window of that id exists and is on screen.
    WindowSheetQueue(MainQueue& mainQueue, std::function<bool(const Uuid& window)> canShow);

    void enqueue(const Uuid& window, Start start, Cancel cancel);
    // Starts the window's oldest request unless one is on screen; cancels every request of a
    // window that can't show it.
    void presentNext(const Uuid& window);
    // The window is closing: its queued requests are cancelled in order; the one on screen is
    // not, and its later done call does nothing.
    void release(const Uuid& window);

    bool isPresenting(const Uuid& window) const { return presenting_.count(window) > 0; }
    std::size_t count(const Uuid& window) const;

private:
    struct Request {
        Start start;
        Cancel cancel;
    };

    // The done call of the request started under `token`; any other call is stale.
    void finish(const Uuid& window, std::uint64_t token);

    MainQueue& mainQueue_;
    std::function<bool(const Uuid&)> canShow_;
    std::map<Uuid, std::deque<Request>> sheets_;
    // Windows showing their first request, with the token of that start.
    std::map<Uuid, std::uint64_t> presenting_;
    std::uint64_t nextToken_ = 0;
    Lifetime<WindowSheetQueue> lifetime_{this};
};

}  // namespace mirl
