#pragma once

#include <optional>
#include <string>

#include "core/base/Uuid.h"
#include "core/model/Favorite.h"

namespace mirl {

// The bookmark being edited in a window.
struct BookmarkDraft {
    Uuid id = Uuid::make();
    Uuid profileID;
    std::string title;
    std::string address;
    std::optional<Uuid> folderID;
    // Set when the bookmark reopens a split view.
    std::optional<SavedBookmarkSplit> split;

    bool operator==(const BookmarkDraft&) const = default;
};

}  // namespace mirl
