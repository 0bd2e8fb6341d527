#pragma once

#include "core/web/PageNavigation.h"

namespace mirl {

// How a link opens.
enum class LinkDisposition { backgroundTab, foregroundTab, newWindow, inPlace };

// In place unless the command key is held without the control key; then a new window with
// the option key, else a selected tab with shift, else a tab in the background.
constexpr LinkDisposition linkDisposition(const ModifierKeys& keys) {
    if (!keys.command || keys.control) return LinkDisposition::inPlace;
    if (keys.option) return LinkDisposition::newWindow;
    if (keys.shift) return LinkDisposition::foregroundTab;
    return LinkDisposition::backgroundTab;
}

}  // namespace mirl
