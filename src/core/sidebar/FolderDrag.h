#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What the tab list of a window knows about a group drag that reaches it.
struct FolderDragFacts {
    Uuid windowID;
    Uuid selectedProfileID;
    std::optional<Uuid> draggedFolderID;
    // The group the source row stands for; none when the drag does not start at a group row of
    // this very window state.
    std::optional<Uuid> sourceGroupID;
    // The window the drag began in, and the window it is over, are the list's window.
    bool sourceWindowMatches = false;
    bool destinationWindowMatches = false;
    bool moveAllowed = false;
    std::optional<std::string> payload;
    // The groups the window shows now.
    std::vector<Uuid> currentGroups;
};

// The payload of a group drag the tab list takes: a group of the window and of the profile it
// shows, dragged from its own row and recorded as the window's dragged group.
std::optional<FolderDrag> acceptedFolderDrag(const FolderDragFacts& facts);

// A press on a group's name becomes a drag once the pointer has moved this far.
inline constexpr double folderDragDistance = 4;
// Whether a press on a group's name that has moved by (dx, dy) is a drag rather than a click.
bool folderDragBegins(double dx, double dy);

}  // namespace mirl
