#pragma once

#include <optional>
#include <string>

#include "core/model/BrowserPage.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// The page a pin returns to: its own pinned address, else the address it was saved with.
inline const std::optional<std::string>& pinHomeAddress(const std::optional<std::string>& pinnedAddress,
                                                        const std::optional<std::string>& address) {
    return pinnedAddress ? pinnedAddress : address;
}

// A tab as kept in the session: an open tab, a pin, a group member or a closed tab. Built
// with nothing but defaults it is a fresh start-page tab.
struct SavedTab {
    Uuid id = Uuid::make();
    std::string title = "start page";
    // Absent when the tab has no address. An address that names a user or a password is
    // never written.
    std::optional<std::string> address;
    bool pinned = false;
    BrowserPage page = BrowserPage::web;
    std::optional<std::string> pinnedTitle;
    std::optional<std::string> pinnedIcon;
    // "row": the pin sits in the pinned row; anything else or absent: the pin grid.
    std::optional<std::string> pinPresentation;
    // The pin's home address; written only when it names no user or password.
    std::optional<std::string> pinnedAddress;
    std::optional<Uuid> pinnedShortcutID;
    std::optional<std::string> customTitle;
    std::optional<Uuid> groupID;
    std::optional<Uuid> groupMemberID;
    std::optional<std::string> customIcon;

    const std::optional<std::string>& homeAddress() const { return pinHomeAddress(pinnedAddress, address); }
    bool isPinnedRow() const { return pinPresentation && *pinPresentation == "row"; }

    bool operator==(const SavedTab&) const = default;
};

void toJson(JsonWriter& out, const SavedTab& value);
void fromJson(const JsonIn& in, SavedTab& out);

}  // namespace mirl
