#pragma once

#include <optional>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

// The bookmark being edited in a window.
struct BookmarkDraft {
    Uuid id = Uuid::make();
    Uuid profileID;
    std::string title;
    std::string address;
    std::optional<Uuid> folderID;

    bool operator==(const BookmarkDraft&) const = default;
};

}  // namespace mirl
