#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/passwords/PasswordPageMessages.h"

namespace mirl {

// The pending offer to save a password the user just used on a site.
struct PasswordOffer {
    Uuid id = Uuid::make();
    Uuid profileID;
    // The site key of the login.
    std::string origin;
    std::string username;
    std::string password;
    std::string title;
    std::string notes;

    bool operator==(const PasswordOffer&) const = default;
};

// The pending offer to fill a login field of a page with a saved password.
struct PasswordFillOffer {
    Uuid id = Uuid::make();
    Uuid tabID;
    Uuid navigationID;
    std::string origin;
    std::vector<std::string> usernames;
    // The page's field the offer belongs to, as the page script names it.
    std::optional<std::string> targetID;
    // Where the field was when the offer was made.
    std::optional<PasswordFieldAnchor> anchor;
    // The focused field's kind when the system's password picker may be offered for it; never
    // here, where there is no such picker.
    std::optional<std::string> systemField;

    bool operator==(const PasswordFillOffer&) const = default;
};

}  // namespace mirl
