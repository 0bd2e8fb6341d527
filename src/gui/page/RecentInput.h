#pragma once

#include <gdkmm/enums.h>

#include <optional>

#include "core/tabs/PageCommands.h"

namespace mirl {

// The last click or key press the browser's windows saw, so that a command can tell whether
// the user asked for it just now: GTK does not hand the triggering event to an action.
class RecentInput {
public:
    static void recordKey(unsigned keyval, Gdk::ModifierType state, bool repeat);
    static void recordClick(unsigned button, bool pressed);
    // The last event, aged to now; none before the first.
    static std::optional<CommandTrigger> trigger();
    // A screen reader runs (the desktop's accessibility setting).
    static bool assistiveTechnology();
};

}  // namespace mirl
