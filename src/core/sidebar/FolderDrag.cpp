#include "core/sidebar/FolderDrag.h"

#include "core/sidebar/TabDrag.h"

namespace mirl {

std::string encodeFolderDrag(const FolderDrag& drag) {
    return encodeDraggedItem({drag.window, drag.profile, drag.group}, "group");
}

std::optional<FolderDrag> decodeFolderDrag(std::string_view bytes) {
    auto ids = decodeDraggedItem(bytes, "group");
    if (!ids) return std::nullopt;
    return FolderDrag{ids->window, ids->profile, ids->item};
}

}  // namespace mirl
