#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"

namespace mirl {

// What the window knows about a password message of a page and the tab it came from.
struct PasswordMessageContext {
    bool mainFrame = false;
    bool hasWindow = false;
    bool onlySecureContent = false;
    bool privateProfile = false;
    bool windowShowsProfile = false;
    bool selectedTab = false;
    // The page's address, and the sending frame's origin as the browser's side of the web process
    // read it.
    std::string pageAddress;
    std::string frameOrigin;
};

// The https origin a message of the credentials script is taken for: only an object from the
// main frame of the window's selected tab, of a profile that isn't private and that the window
// shows, on a page with only secure content whose origin the frame shares. None drops it.
std::optional<std::string> acceptedPasswordMessageOrigin(const JsonValue& body, const PasswordMessageContext& context);

enum class PasswordMessageKind { loginAttempt, rememberUsername, offerFill, positionFill, dismissFill, keyFill };
PasswordMessageKind passwordMessageKind(const JsonValue& body);

// The username of a "remember-username" message: 1 to 256 characters.
std::optional<std::string> rememberedUsername(const JsonValue& body);

struct CapturedLogin {
    std::string username;
    std::string password;
    bool operator==(const CapturedLogin&) const = default;
};
// The login a submitted form offers for saving: with saving on (for the site too), a storable
// password, and a username that is valid (an empty one taken from the username step before).
std::optional<CapturedLogin> capturedLogin(const JsonValue& body, bool savePasswords,
                                           std::optional<bool> siteSavePasswords,
                                           const std::optional<std::string>& pendingUsername);

// 32 hexadecimal digits.
bool isPasswordTargetID(std::string_view text);

// Where a login field sits in the page, in CSS pixels of the visual viewport.
struct PasswordFieldAnchor {
    double x = 0, y = 0, width = 0, height = 0;
    double viewportWidth = 0, viewportHeight = 0;
    bool operator==(const PasswordFieldAnchor&) const = default;

    // Every number present, finite and below 1,000,000 in size, the sizes at least 2 and the
    // field meeting the viewport; none otherwise.
    static std::optional<PasswordFieldAnchor> fromMessage(const JsonValue* value);
};

// An "offer-fill" message that passes its checks.
struct FillOfferRequest {
    bool passwordOnly = false;
    std::string stage;
    std::string targetID;
    PasswordFieldAnchor anchor;
    std::optional<std::string> fieldKind;
    std::string query;
};
std::optional<FillOfferRequest> fillOfferRequest(const JsonValue& body, bool autofillPasswords);

}  // namespace mirl
