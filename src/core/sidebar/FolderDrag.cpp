#include "core/sidebar/FolderDrag.h"

#include "core/base/Json.h"
#include "core/sidebar/TabDrag.h"

namespace mirl {

std::string encodeFolderDrag(const FolderDrag& drag) {
    Json object = Json::object();
    putMember(object, "window", drag.window);
    putMember(object, "profile", drag.profile);
    putMember(object, "group", drag.group);
    return writeJson(object);
}

std::optional<FolderDrag> decodeFolderDrag(std::string_view bytes) {
    if (bytes.size() > dragPayloadLimit) return std::nullopt;
    try {
        Json document = parseJson(bytes);
        JsonIn in(document);
        in.requireObject();
        return FolderDrag{in.get<Uuid>("window"), in.get<Uuid>("profile"), in.get<Uuid>("group")};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace mirl
