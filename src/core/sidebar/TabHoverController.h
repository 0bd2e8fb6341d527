#pragma once

#include <optional>

#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

// The hover card of a window's tabs and groups: which row shows it and who asked for it.
// Deliberately minimal: the card itself comes with the sidebar's previews.
class TabHoverController {
public:
    // The id of the tab or group whose card shows; none while hidden.
    Published<std::optional<Uuid>> shownID;

    void show(const Uuid& id, const void* owner) {
        owner_ = owner;
        shownID = id;
    }
    // With an owner, hides the card only when that owner shows it; with none, whoever does.
    void dismiss(const void* owner = nullptr) {
        if (owner && owner != owner_) return;
        owner_ = nullptr;
        if (shownID.get()) shownID = std::nullopt;
    }

private:
    const void* owner_ = nullptr;
};

}  // namespace mirl
