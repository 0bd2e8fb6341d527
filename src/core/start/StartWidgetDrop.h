#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Uuid.h"
#include "core/start/StartWidgetDrag.h"

namespace mirl {

// What a drop on the grid had noted when it was performed, checked again when its data arrives.
struct StartWidgetDropNote {
    std::string dragged;
    Uuid profileID;
};

// The window as it is when the data arrives.
struct StartWidgetDropTarget {
    Uuid windowID;
    Uuid selectedProfileID;
    std::vector<std::string> visibleWidgets;
};

enum class StartWidgetDropRefusal {
    none,
    noData,
    tooLarge,
    undecodable,
    otherWidget,
    profileSwitched,
    otherWindow,
    otherProfile,
    unknownWidget,
    notVisible,
};

// Whether a dropped payload may be placed: it must fit in 2048 bytes, decode, name the dragged
// widget of this window and of the profile the window still shows, and a visible kind.
StartWidgetDropRefusal checkStartWidgetDrop(std::optional<std::string_view> data,
                                            const StartWidgetDropNote& note,
                                            const StartWidgetDropTarget& target);

}  // namespace mirl
