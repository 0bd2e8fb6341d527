/*
 * Decides whether a JSON message from a web page is accepted, what kind it is and which values may
 * be read from it. acceptedPasswordMessageOrigin is the gate and passwordMessageKind sorts; the
 * other readers each pull one sort of request out of the body and return nothing as soon as a
 * required member is missing or out of range. No state is kept here: settings and the username of
 * an earlier step come in as arguments.
 */
#include "core/passwords/PasswordPageMessages.h"

#include <cctype>
#include <cmath>

#include "core/base/UnicodeText.h"
#include "core/passwords/LoginChecks.h"

namespace mirl {

namespace {

constexpr std::size_t longestUsername = 256;

}  // namespace

std::optional<std::string> acceptedPasswordMessageOrigin(const JsonValue& body, const PasswordMessageContext& context) {
    // Apart from privateProfile, a context flag left at its default of false refuses the message.
    if (!body.isObject() || !context.mainFrame || !context.hasWindow || !context.onlySecureContent ||
        context.privateProfile || !context.windowShowsProfile || !context.selectedTab)
        return std::nullopt;
    auto page = normalizedLoginOrigin(context.pageAddress);
    auto frame = normalizedLoginOrigin(context.frameOrigin);
    // Two addresses that both fail to normalize would compare as equal empty optionals, so each is
    // checked for a value first.
    if (!page || !frame || *page != *frame) return std::nullopt;
    return page;
}

PasswordMessageKind passwordMessageKind(const JsonValue& body) {
    const std::string* action = stringMember(body, "action");
    // A missing action and an unknown one both count as a login attempt; capturedLogin then still
    // demands its own members.
    if (!action) return PasswordMessageKind::loginAttempt;
    if (*action == "remember-username") return PasswordMessageKind::rememberUsername;
    if (*action == "offer-fill") return PasswordMessageKind::offerFill;
    if (*action == "position-fill") return PasswordMessageKind::positionFill;
    if (*action == "dismiss-fill") return PasswordMessageKind::dismissFill;
    if (*action == "key-fill") return PasswordMessageKind::keyFill;
    return PasswordMessageKind::loginAttempt;
}

std::optional<std::string> rememberedUsername(const JsonValue& body) {
    const std::string* username = stringMember(body, "username");
    if (!username) return std::nullopt;
    // The limit counts characters, not bytes, so 256 accented letters pass although they take more
    // than 256 bytes in UTF-8.
    auto count = characterCount(*username);
    if (count < 1 || count > longestUsername) return std::nullopt;
    return *username;
}

std::optional<CapturedLogin> capturedLogin(const JsonValue& body, bool savePasswords,
                                           std::optional<bool> siteSavePasswords,
                                           const std::optional<std::string>& pendingUsername) {
    // Only an explicit false for the site blocks saving; an unset value follows the general
    // setting, and a site's true can't override a general false.
    if (!savePasswords || siteSavePasswords == false) return std::nullopt;
    const std::string* username = stringMember(body, "username");
    const std::string* password = stringMember(body, "password");
    if (!username || !password || !isStorablePassword(*password)) return std::nullopt;
    std::string name = *username;
    // An empty username is filled from the earlier step, while an absent one was already refused
    // above. The filled-in name still has to pass the check below.
    if (name.empty()) {
        if (!pendingUsername) return std::nullopt;
        name = *pendingUsername;
    }
    if (!isValidLoginUsername(name)) return std::nullopt;
    return CapturedLogin{std::move(name), *password};
}

bool isPasswordTargetID(std::string_view text) {
    if (text.size() != 32) return false;
    // The cast matters: isxdigit is undefined for a negative char, which bytes above 127 can be.
    // Digits of either case pass.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::optional<PasswordFieldAnchor> PasswordFieldAnchor::fromMessage(const JsonValue* value) {
    if (!value || !value->isObject()) return std::nullopt;
    double numbers[6] = {};
    // The order must match the members of PasswordFieldAnchor, because the numbers are handed over
    // by position below.
    const char* keys[6] = {"x", "y", "width", "height", "viewportWidth", "viewportHeight"};
    for (int i = 0; i < 6; ++i) {
        const JsonValue* member = value->find(keys[i]);
        if (!member || !member->isNumber()) return std::nullopt;
        double number = member->asDouble();
        // The limit is exclusive and works on the absolute value: -999,999 passes, 1,000,000
        // doesn't. Negative positions are allowed, as a field can be scrolled partly out.
        if (!std::isfinite(number) || std::fabs(number) >= 1'000'000) return std::nullopt;
        numbers[i] = number;
    }
    PasswordFieldAnchor anchor{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
    // The viewport minimum also keeps suggestionFieldRect from dividing by zero. In the overlap
    // test that follows, x -50 with width 40 ends at -10 and is refused, while width 60 ends at 10
    // and passes.
    if (anchor.width < 2 || anchor.height < 2 || anchor.viewportWidth < 2 || anchor.viewportHeight < 2)
        return std::nullopt;
    // The field must meet the viewport by some area.
    if (anchor.x + anchor.width <= 0 || anchor.y + anchor.height <= 0 || anchor.x >= anchor.viewportWidth ||
        anchor.y >= anchor.viewportHeight)
        return std::nullopt;
    return anchor;
}

std::optional<FillOfferRequest> fillOfferRequest(const JsonValue& body, bool autofillPasswords) {
    if (!autofillPasswords) return std::nullopt;
    const std::string* stage = stringMember(body, "stage");
    if (!stage || (*stage != "username" && *stage != "password" && *stage != "login")) return std::nullopt;
    const std::string* targetID = stringMember(body, "targetID");
    if (!targetID || !isPasswordTargetID(*targetID)) return std::nullopt;
    auto anchor = PasswordFieldAnchor::fromMessage(body.find("anchor"));
    if (!anchor) return std::nullopt;
    FillOfferRequest request;
    // An absent flag compares unequal to true and so reads as false.
    request.passwordOnly = boolMember(body, "passwordOnly") == true;
    request.stage = *stage;
    request.targetID = *targetID;
    request.anchor = *anchor;
    // These two members are optional and copied without a check of their content. Without them
    // fieldKind stays unset and query stays an empty string.
    if (const std::string* kind = stringMember(body, "fieldKind")) request.fieldKind = *kind;
    if (const std::string* query = stringMember(body, "query")) request.query = *query;
    return request;
}

}  // namespace mirl
