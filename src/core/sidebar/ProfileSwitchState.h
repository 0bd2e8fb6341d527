#pragma once

#include <sigc++/signal.h>

#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// A window's move from one profile to another as its sidebar shows it: the swipe that drags
// the list, and the animated switch that follows.
class ProfileSwitchState {
public:
    sigc::signal<void()> objectWillChange;

    Published<int> direction{objectWillChange, 0};
    Published<double> resistance{objectWillChange, 0};
    Published<double> swipeDistance{objectWillChange, 0};
    // The profile shown before an animated switch, while the switch runs.
    Published<std::optional<Uuid>> transitionOrigin{objectWillChange, std::nullopt};
    Published<double> transitionStart{objectWillChange, 0};
    Published<bool> transitionBounces{objectWillChange, false};
    Published<Uuid> transitionID{objectWillChange, Uuid::make()};
};

}  // namespace mirl
