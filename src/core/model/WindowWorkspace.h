#pragma once

#include <optional>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/SavedTab.h"
#include "core/model/TabGroup.h"
#include "core/base/Uuid.h"

namespace mirl {

// One profile's tabs in one window: its own tabs, groups, sidebar order and selection.
struct WindowWorkspace {
    // Display order of the sidebar's entries, as group or tab ids.
    std::optional<std::vector<Uuid>> sidebarOrder;
    // The window's own groups; the profile's pinned groups are kept in the profile.
    std::optional<std::vector<TabGroup>> groups;
    std::vector<SavedTab> tabs;
    std::optional<Uuid> selectedTab;

    bool operator==(const WindowWorkspace&) const = default;
};

void toJson(JsonWriter& out, const WindowWorkspace& value);
void fromJson(const JsonIn& in, WindowWorkspace& out);

}  // namespace mirl
