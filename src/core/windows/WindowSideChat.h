#pragma once

#include <sigc++/signal.h>

#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The side chat's column in one window: its width, the token that moves the keyboard into its
// composer, and the opening (or summary) still waiting for a password or a chat.
class WindowSideChat {
public:
    sigc::signal<void()> objectWillChange;

    Published<double> width{objectWillChange, 380};
    Published<Uuid> focusID{objectWillChange, Uuid::make()};
    // A task whose id is no longer here was called off.
    std::optional<Uuid> openingTask;
};

}  // namespace mirl
