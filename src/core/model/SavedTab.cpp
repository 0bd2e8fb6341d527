#include "core/model/SavedTab.h"

#include "core/base/Json.h"
#include "core/base/TitleLimit.h"
#include "core/base/Url.h"

namespace mirl {

namespace {

std::optional<std::string> boundedAddressOrNone(std::string_view address) {
    auto kept = boundedAddress(address);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

// A credential in an address must never reach the session file, nor an address past the limit.
std::optional<std::string> withoutCredentials(const std::optional<std::string>& address) {
    if (address && addressCarriesUserInfo(*address)) return std::nullopt;
    if (address && address->size() > addressByteLimit) return boundedAddressOrNone(*address);
    return address;
}

// A title set by anything that skipped the limit is still written within it.
std::string keptTitle(const std::string& title) { return std::string(boundedTitle(title)); }
std::optional<std::string> keptOptionalTitle(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    return keptTitle(*title);
}

}  // namespace

constexpr auto savedTabFields = [](auto& field, auto& tab) {
    field("id", tab.id);
    field("title", tab.title, keptTitle);
    field("address", tab.address, withoutCredentials);
    field("pinned", tab.pinned);
    field("page", tab.page);
    field("pinnedTitle", tab.pinnedTitle, keptOptionalTitle);
    field("pinnedIcon", tab.pinnedIcon);
    field("pinPresentation", tab.pinPresentation);
    field("pinnedAddress", tab.pinnedAddress, withoutCredentials);
    field("pinnedShortcutID", tab.pinnedShortcutID);
    field("customTitle", tab.customTitle, keptOptionalTitle);
    field("groupID", tab.groupID);
    field("groupMemberID", tab.groupMemberID);
    field("customIcon", tab.customIcon);
};

void toJson(JsonWriter& out, const SavedTab& value) { writeFields(out, value, savedTabFields); }
void fromJson(const JsonIn& in, SavedTab& out) {
    readFields(in, out, savedTabFields);
    // An older file may hold an address of any length.
    for (auto* address : {&out.address, &out.pinnedAddress})
        if (*address && (*address)->size() > addressByteLimit) *address = boundedAddressOrNone(**address);
    // And titles of any length, from a page or a hand-edited file.
    boundTitle(out.title);
    boundTitle(out.pinnedTitle);
    boundTitle(out.customTitle);
}

}  // namespace mirl
