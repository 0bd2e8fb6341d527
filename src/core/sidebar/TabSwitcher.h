#pragma once

#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserWindowState;

// The Control-Tab switcher of a window. Deliberately minimal: the overlay and its key
// handling come with the sidebar's previews.
class TabSwitcher {
public:
    explicit TabSwitcher(BrowserWindowState& store) : store_(store) {}

    Published<bool> visible;
    std::optional<Uuid> selection;

    // Hides the switcher; with `commit`, the tab it points at becomes the selected tab.
    void finish(bool commit);

private:
    BrowserWindowState& store_;
};

}  // namespace mirl
