#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/SavedTab.h"
#include "core/base/Uuid.h"

namespace mirl {

// The name of a group the user has not named.
inline constexpr const char* untitledGroupName = "untitled group";

// A tab group of a window workspace, or one pinned to a profile.
struct TabGroup {
    Uuid id = Uuid::make();
    std::string name = untitledGroupName;
    std::string icon = "\U0001F4C1";
    // Colour index, as for a profile's tint.
    std::int64_t color = 2;
    bool collapsed = false;
    // Saved member entries; a tab that stands for one names it in `groupMemberID`.
    std::optional<std::vector<SavedTab>> savedTabs;

    bool operator==(const TabGroup&) const = default;
};

void toJson(JsonWriter& out, const TabGroup& value);
void fromJson(const JsonIn& in, TabGroup& out);

}  // namespace mirl
