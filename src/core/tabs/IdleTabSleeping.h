#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;

// Puts idle background tabs to sleep: once a minute, at most one tab, oldest first, going on
// after the tab probed last so that tabs which refuse are not asked first again.
class IdleTabSleeping {
public:
    struct Policy {
        // Sleeping is on: the preference, or the power saver in force.
        bool enabled = false;
        // How long a tab must be idle before it may sleep.
        std::chrono::seconds idleInterval{0};
    };
    static constexpr std::chrono::seconds passPeriod{60};
    // At most this many tabs are asked per pass, one after another.
    static constexpr std::size_t probesPerPass = 8;

    // `liveTabs`: every live tab of every profile; `policy`: read at each pass.
    IdleTabSleeping(MainQueue& queue, std::function<std::vector<BrowserTab*>()> liveTabs,
                    std::function<Policy()> policy);
    ~IdleTabSleeping();
    IdleTabSleeping(const IdleTabSleeping&) = delete;
    IdleTabSleeping& operator=(const IdleTabSleeping&) = delete;

    // Starts the loop; calling it again restarts the minute.
    void start();
    // One pass; `done` runs when it is over.
    void runPass(std::function<void()> done);
    // The tab probed last; the next pass starts after it.
    std::optional<Uuid> probeAfter;

private:
    void probe(std::vector<std::weak_ptr<BrowserTab>> candidates, std::size_t start, std::size_t probed,
               std::function<void()> done);

    MainQueue& queue_;
    std::function<std::vector<BrowserTab*>()> liveTabs_;
    std::function<Policy()> policy_;
    std::optional<MainQueue::TaskID> task_;
    Lifetime<IdleTabSleeping> lifetime_{this};
};

}  // namespace mirl
