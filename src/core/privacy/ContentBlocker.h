#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <vector>

#include "core/base/Published.h"
#include "core/web/WebPage.h"

namespace mirl {

// The content blocker of all profiles. Deliberately minimal until the blocker itself lands:
// it has no domain list yet, so starting it publishes no rule lists and finishes at once.
class ContentBlocker {
public:
    sigc::signal<void()> objectWillChange;
    // True once start() has finished; pages made from then on get the blocker's rules.
    Published<bool> started{objectWillChange, false};
    // The compiled rule lists that pages of profiles with the blocker on get; none until the
    // blocker has compiled them.
    Published<std::vector<ContentRuleListRef>> ruleLists{objectWillChange, {}};

    // Loads the blocked-domain list and prepares the rule lists; `done` runs when they are
    // published. Never fails towards the caller.
    void start(std::function<void()> done);
};

}  // namespace mirl
