#include "core/model/SavedTab.h"

#include "core/base/Url.h"

namespace mirl {

namespace {

// A credential in an address must never reach the session file.
std::optional<std::string> withoutCredentials(const std::optional<std::string>& address) {
    if (address && addressCarriesUserInfo(*address)) return std::nullopt;
    return address;
}

}  // namespace

Json toJson(const SavedTab& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "title", value.title);
    putOptional(o, "address", withoutCredentials(value.address));
    putMember(o, "pinned", value.pinned);
    putMember(o, "page", value.page);
    putOptional(o, "pinnedTitle", value.pinnedTitle);
    putOptional(o, "pinnedIcon", value.pinnedIcon);
    putOptional(o, "pinPresentation", value.pinPresentation);
    putOptional(o, "pinnedAddress", withoutCredentials(value.pinnedAddress));
    putOptional(o, "pinnedShortcutID", value.pinnedShortcutID);
    putOptional(o, "customTitle", value.customTitle);
    putOptional(o, "groupID", value.groupID);
    putOptional(o, "groupMemberID", value.groupMemberID);
    putOptional(o, "customIcon", value.customIcon);
    return o;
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
