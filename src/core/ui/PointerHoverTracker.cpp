#include "core/ui/PointerHoverTracker.h"

#include <algorithm>
#include <utility>

namespace mirl {

PointerHoverTracker::PointerHoverTracker(MainQueue& queue) : queue_(queue) {}

PointerHoverTracker::~PointerHoverTracker() {
    for (auto* task : {&pending_, &frameSample_, &confirmation_})
        if (*task) queue_.cancel(**task);
}

void PointerHoverTracker::registerView(Key view, Changed changed, Test test) {
    auto it = std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.view == view; });
    if (it != targets_.end()) {
        it->changed = std::move(changed);
        it->test = std::move(test);
    } else {
        targets_.push_back(Target{view, std::move(changed), std::move(test)});
    }
    setNeedsSample();
}

void PointerHoverTracker::unregisterView(Key view) {
    auto it = std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.view == view; });
    if (it == targets_.end()) return;
    retired_.push_back(std::move(*it));
    targets_.erase(it);
    setNeedsSample();
}

void PointerHoverTracker::forgetView(Key view) {
    auto same = [&](const Target& t) { return t.view == view; };
    std::erase_if(targets_, same);
    std::erase_if(retired_, same);
}

bool PointerHoverTracker::isRegistered(Key view) const {
    return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return t.view == view; });
}

void PointerHoverTracker::setNeedsSample() {
    if (samplePending_) return;
    samplePending_ = true;
    pending_ = queue_.post([this] {
        samplePending_ = false;
        pending_.reset();
        sample();
    });
}

void PointerHoverTracker::setMenuOpen(Key menu, bool open) {
    auto known = std::find(openMenus_.begin(), openMenus_.end(), menu);
    if (open == (known != openMenus_.end())) return;
    if (open)
        openMenus_.push_back(menu);
    else
        openMenus_.erase(known);
    setNeedsSample();
}

void PointerHoverTracker::report(Target& target, bool inside) {
    target.inside = inside;
    target.initialized = true;
    if (target.changed) target.changed(inside);
}

void PointerHoverTracker::sample() {
    // Views that left the tracker say "outside" first, unless they already did.
    auto retired = std::exchange(retired_, {});
    for (auto& target : retired)
        if (!target.initialized || target.inside) report(target, false);

    // Each view answers once; a view that is gone leaves quietly. The answers are taken before
    // any report, so a callback that registers or unregisters views waits for the next sample.
    std::vector<std::pair<Key, bool>> answers;
    bool pointerOverActiveWindow = false;
    for (auto it = targets_.begin(); it != targets_.end();) {
        auto probe = it->test ? it->test() : std::nullopt;
        if (!probe) {
            it = targets_.erase(it);
            continue;
        }
        pointerOverActiveWindow = pointerOverActiveWindow || (probe->inActiveWindow && probe->pointerInWindow);
        answers.emplace_back(it->view, probe->inside && openMenus_.empty());
        ++it;
    }
    auto find = [&](Key view) -> Target* {
        auto it =
            std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.view == view; });
        return it == targets_.end() ? nullptr : &*it;
    };
    // Exits before entries, so a view replaced by another under the pointer hands over in order;
    // after a retirement every hovered view confirms its state.
    for (const auto& [view, inside] : answers)
        if (!inside)
            if (auto* target = find(view); target && (!target->initialized || target->inside))
                report(*target, false);
    for (const auto& [view, inside] : answers)
        if (inside)
            if (auto* target = find(view);
                target && (!retired.empty() || !target->initialized || !target->inside))
                report(*target, true);

    // A hovered view is confirmed until it has said it left; frames matter only while the
    // pointer is over the active window or a view is hovered.
    bool hovered = std::any_of(targets_.begin(), targets_.end(), [](const Target& t) { return t.inside; });
    watching_ = (pointerOverActiveWindow || hovered) && openMenus_.empty();
    if (!watching_ && frameSample_) {
        queue_.cancel(*frameSample_);
        frameSample_.reset();
    }
    if (hovered && openMenus_.empty()) {
        if (!confirmation_)
            confirmation_ = queue_.postAfter(confirmInterval, [this] {
                confirmation_.reset();
                sample();
            });
    } else if (confirmation_) {
        queue_.cancel(*confirmation_);
        confirmation_.reset();
    }
}

void PointerHoverTracker::frameDrawn() {
    if (!watching_ || frameSample_) return;
    frameSample_ = queue_.postAfter(sampleInterval, [this] {
        frameSample_.reset();
        sample();
    });
}

}  // namespace mirl
