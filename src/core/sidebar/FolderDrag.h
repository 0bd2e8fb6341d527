#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/Uuid.h"

namespace mirl {

// The content format of a dragged tab group; it never leaves the application.
inline constexpr std::string_view folderDragFormat = "app.quorvel.mirl.group";

// A dragged group: which window it comes from, the profile shown there and the group.
struct FolderDrag {
    Uuid window;
    Uuid profile;
    Uuid group;
    bool operator==(const FolderDrag&) const = default;
};

// {"window":…,"profile":…,"group":…}
std::string encodeFolderDrag(const FolderDrag& drag);
// None for more than 1024 bytes, a missing or malformed key, or a document that is not an object.
std::optional<FolderDrag> decodeFolderDrag(std::string_view bytes);

// A press on a group's name becomes a drag once the pointer has moved this far.
inline constexpr double folderDragDistance = 4;

}  // namespace mirl
