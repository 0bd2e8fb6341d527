#pragma once

#include <functional>
#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The Control-Tab switcher of a window. Deliberately minimal: the overlay and its key
// handling come with the sidebar's previews.
class TabSwitcher {
public:
    // Selects the window's tab with this id, if the window still shows it.
    using SelectTab = std::function<void(const Uuid&)>;

    explicit TabSwitcher(SelectTab selectTab) : selectTab_(std::move(selectTab)) {}

    Published<bool> visible;
    std::optional<Uuid> selection;

    // Hides the switcher; with `commit`, the tab it points at becomes the selected tab.
    void finish(bool commit);

private:
    SelectTab selectTab_;
};

}  // namespace mirl
