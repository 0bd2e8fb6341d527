#include "core/model/SavedTab.h"

#include "core/base/Json.h"
#include "core/base/Url.h"

namespace mirl {

namespace {

// A credential in an address must never reach the session file.
std::optional<std::string> withoutCredentials(const std::optional<std::string>& address) {
    if (address && addressCarriesUserInfo(*address)) return std::nullopt;
    return address;
}

}  // namespace

void toJson(JsonWriter& out, const SavedTab& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "title", value.title);
    putOptional(out, "address", withoutCredentials(value.address));
    putMember(out, "pinned", value.pinned);
    putMember(out, "page", value.page);
    putOptional(out, "pinnedTitle", value.pinnedTitle);
    putOptional(out, "pinnedIcon", value.pinnedIcon);
    putOptional(out, "pinPresentation", value.pinPresentation);
    putOptional(out, "pinnedAddress", withoutCredentials(value.pinnedAddress));
    putOptional(out, "pinnedShortcutID", value.pinnedShortcutID);
    putOptional(out, "customTitle", value.customTitle);
    putOptional(out, "groupID", value.groupID);
    putOptional(out, "groupMemberID", value.groupMemberID);
    putOptional(out, "customIcon", value.customIcon);
    out.endObject();
}

void fromJson(const JsonIn& in, SavedTab& out) {
    out.id = in.get<Uuid>("id");
    out.title = in.get<std::string>("title");
    out.address = in.getOptional<std::string>("address");
    out.pinned = in.get<bool>("pinned");
    out.page = in.get<BrowserPage>("page");
    out.pinnedTitle = in.getOptional<std::string>("pinnedTitle");
    out.pinnedIcon = in.getOptional<std::string>("pinnedIcon");
    out.pinPresentation = in.getOptional<std::string>("pinPresentation");
    out.pinnedAddress = in.getOptional<std::string>("pinnedAddress");
    out.pinnedShortcutID = in.getOptional<Uuid>("pinnedShortcutID");
    out.customTitle = in.getOptional<std::string>("customTitle");
    out.groupID = in.getOptional<Uuid>("groupID");
    out.groupMemberID = in.getOptional<Uuid>("groupMemberID");
    out.customIcon = in.getOptional<std::string>("customIcon");
}

}  // namespace mirl
