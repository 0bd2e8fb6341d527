/*
 * Runs a repeating pass that asks idle tabs, one after another, to unload until one does or the
 * pass has used up its probes. The timer task gathers and sorts the candidates, then probe() calls
 * itself again from each tab's answer. The next minute is timed only after the pass reports that
 * it is done, and probeAfter carries the place in the rotation from one pass to the next.
 */
#include "core/tabs/IdleTabSleeping.h"

#include <algorithm>

#include "core/tabs/BrowserTab.h"

namespace mirl {
IdleTabSleeping::IdleTabSleeping(MainQueue& queue, std::function<std::vector<BrowserTab*>()> liveTabs,
                                 std::function<Policy()> policy)
    : queue_(queue), liveTabs_(std::move(liveTabs)), policy_(std::move(policy)) {}

IdleTabSleeping::~IdleTabSleeping() {
    if (task_) queue_.cancel(*task_);
}

void IdleTabSleeping::start() {
    if (task_) queue_.cancel(*task_);
    task_ = queue_.postAfter(passPeriod, lifetime_.guard([](IdleTabSleeping& self) {
                                 // Cleared before the pass so that the end of the pass can tell
                                 // whether start() was called meanwhile; if it was, task_ is set
                                 // again and no second timer is begun.
                                 self.task_.reset();
                                 self.runPass(self.lifetime_.guard([](IdleTabSleeping& self) {
                                     if (!self.task_) self.start();
                                 }));
                             }));
}

void IdleTabSleeping::runPass(std::function<void()> done) {
    auto policy = policy_();
    if (!policy.enabled) return done();
    std::vector<BrowserTab*> candidates;
    for (auto* tab : liveTabs_())
        if (tab->canUnload(policy.idleInterval, true)) candidates.push_back(tab);
    if (candidates.empty()) {
        probeAfter.reset();
        return done();
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const BrowserTab* a, const BrowserTab* b) {
        return a->lastActivated < b->lastActivated;
    });
    std::size_t start = 0;
    // With candidates A, B, C and B probed last, start becomes 2 and the order is C, A, B. If that
    // tab is no longer a candidate, start stays 0, the tab activated longest ago.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (probeAfter == candidates[i]->id) start = (i + 1) % candidates.size();
    // Answers may come later, and a tab can be gone by then, so the raw pointers are not carried
    // along.
    std::vector<std::weak_ptr<BrowserTab>> handles;
    for (auto* tab : candidates) handles.push_back(tab->weakHandle());
    probe(std::move(handles), start, 0, std::move(done));
}

void IdleTabSleeping::probe(std::vector<std::weak_ptr<BrowserTab>> candidates, std::size_t start,
                            std::size_t probed, std::function<void()> done) {
    if (probed >= std::min(probesPerPass, candidates.size())) return done();
    auto tab = candidates[(start + probed) % candidates.size()].lock();
    // A tab that has gone still uses up one of the pass's probes.
    if (!tab) return probe(std::move(candidates), start, probed + 1, std::move(done));
    probeAfter = tab->id;
    tab->unloadIfEligible(policy_().idleInterval, true,
                          lifetime_.guard([candidates = std::move(candidates), start, probed, done](
                                                 IdleTabSleeping& self, bool slept) mutable {
                              if (slept) return done();
                              self.probe(std::move(candidates), start, probed + 1, std::move(done));
                          }));
}

}  // namespace mirl
