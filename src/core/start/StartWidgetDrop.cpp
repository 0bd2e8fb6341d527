/*
 * Tests a drop's data in a fixed order and returns the first reason to refuse it, or none when it
 * may be placed.
 */
#include "core/start/StartWidgetDrop.h"

#include <algorithm>

#include "core/start/StartWidgetKind.h"

namespace mirl {

StartWidgetDropRefusal checkStartWidgetDrop(std::optional<std::string_view> data,
                                            const StartWidgetDropNote& note,
                                            const StartWidgetDropTarget& target) {
    using R = StartWidgetDropRefusal;
    if (!data || data->empty()) return R::noData;
    // decodeStartWidgetDrag refuses this size too, but would leave it indistinguishable from
    // undecodable data.
    if (data->size() > StartWidgetDrag::maximumPayloadBytes) return R::tooLarge;
    auto payload = decodeStartWidgetDrag(*data);
    if (!payload) return R::undecodable;
    if (payload->widget != note.dragged) return R::otherWidget;
    // Tested before the payload's own profile: after a switch the payload can still match the
    // note.
    if (target.selectedProfileID != note.profileID) return R::profileSwitched;
    if (payload->window != target.windowID) return R::otherWindow;
    if (payload->profile != note.profileID) return R::otherProfile;
    if (!startWidgetKindFromString(payload->widget)) return R::unknownWidget;
    const auto& visible = target.visibleWidgets;
    if (std::find(visible.begin(), visible.end(), payload->widget) == visible.end()) return R::notVisible;
    return R::none;
}

}  // namespace mirl
