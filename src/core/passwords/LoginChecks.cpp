/*
 * Checks and normal forms for the parts of a login, as plain functions that share no state and
 * report refused input through their result. loginAccount checks nothing itself: its callers pass
 * an origin that normalizedLoginOrigin has returned.
 */
#include "core/passwords/LoginChecks.h"

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"

namespace mirl {

bool isStorablePassword(std::string_view password) {
    return !password.empty() && password.size() <= largestLoginPassword &&
           password.find('\0') == std::string_view::npos;
}

std::optional<std::string> normalizedLoginOrigin(std::string_view website) {
    std::string_view text = trimmedWhitespaceAndNewlines(website);
    // Bytes bound characters from above: only long texts need counting.
    if (text.size() > largestLoginWebsite && characterCount(text) > largestLoginWebsite) return std::nullopt;
    // Comes after the trim, so a control character around a pasted address is harmless where the
    // trim removes it, while one inside refuses it.
    if (containsControlOrBidiCharacter(text)) return std::nullopt;
    auto url = Url::parse(text);
    if (!url || !url->scheme() || asciiLowercased(*url->scheme()) != "https") return std::nullopt;
    if (url->hasUserInfo() || !url->host()) return std::nullopt;
    std::string host = asciiLowercased(*url->host());
    if (host.empty() || host.back() == '.' || containsWhitespaceOrNewline(host)) return std::nullopt;
    if (url->port() && (*url->port() < 1 || *url->port() > 65535)) return std::nullopt;
    std::string origin = "https://" + host;
    if (url->port() && *url->port() != 443) origin += ":" + std::to_string(*url->port());
    return origin;
}

bool isValidLoginUsername(std::string_view username) {
    if (username.empty()) return false;
    // A character takes at least one byte: only long names need counting.
    if (username.size() > largestLoginUsername && characterCount(username) > largestLoginUsername) return false;
    return !containsControlOrBidiCharacter(username);
}

bool areStorableNotes(std::string_view notes) { return notes.size() <= largestLoginNotes; }

std::string loginAccount(std::string_view origin, std::string_view username) {
    std::string account;
    account.reserve(origin.size() + 1 + username.size());
    // A normalized origin holds no line feed, so the first one in the account ends the origin and
    // two different pairs can't share a key.
    account.append(origin).append(1, '\n').append(username);
    return account;
}

}  // namespace mirl
