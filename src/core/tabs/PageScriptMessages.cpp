/*
 * Turns messages posted by page scripts into typed actions for the tab, and makes hovered link
 * addresses fit to show. A table gives each message name a frame rule and a size limit, and
 * `readScriptMessage` refuses by name, script world, frame, shape and size before it looks at a
 * field. Only then does the branch for that name check the fields and build the actions. A refusal
 * is an empty list, so the caller can't tell one reason from another. `linkPreviewAddress` is a
 * separate step that `readScriptMessage` doesn't call. No state is kept between calls.
 */
#include "core/tabs/PageScriptMessages.h"

#include <unicode/uchar.h>

#include <array>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// Both limits count characters, not bytes, and a text of exactly the limit passes. The frame name
// limit also holds for the frame of a media message.
constexpr std::size_t largestLinkFrameName = 64;
constexpr std::size_t largestLinkAddress = 8192;

// The browser's handlers and the frames each listens to.
struct HandlerRule {
    std::string_view name;
    bool mainFrameOnly;
    std::size_t largestBytes;
};
// A name missing here is refused outright, so a new message needs an entry as well as a branch in
// `readScriptMessage`.
constexpr std::array handlerRules{
    HandlerRule{scriptMessageName::blockedPopup, false, 1024},
    HandlerRule{scriptMessageName::pageRevision, false, 1024},
    HandlerRule{scriptMessageName::linkPreview, false, 64 * 1024},
    // Sixteen links of up to 65536 characters, each up to four bytes.
    HandlerRule{scriptMessageName::favicon, true, 16 * 65536 * 4 + 64 * 1024},
    HandlerRule{scriptMessageName::shortcut, false, 1024},
    HandlerRule{scriptMessageName::store, true, 1024},
    HandlerRule{scriptMessageName::media, false, 256 * 1024},
    HandlerRule{scriptMessageName::password, true, 64 * 1024},
};

const HandlerRule* ruleFor(std::string_view name) {
    for (const auto& rule : handlerRules)
        if (rule.name == name) return &rule;
    return nullptr;
}

// Bytes of the body's texts, keys and scalars; stops counting once past `limit`.
std::size_t bodyBytes(const JsonValue& value, std::size_t limit, std::size_t counted = 0) {
    // `counted` is the running total handed down the recursion, so a deep or long body is left
    // early. `{"edited": true}` counts 6 + 3 for the key, 8 for the value and 2 for the object:
    // 19. Past the limit the result only means "too large"; it is no longer the full size.
    if (counted > limit) return counted;
    if (value.isString()) return counted + value.asString().size() + 2;
    if (value.isObject()) {
        for (const auto& [key, member] : value.asObject()) {
            if (counted > limit) break;
            counted = bodyBytes(member, limit, counted + key.size() + 3);
        }
        return counted + 2;
    }
    if (value.isArray()) {
        for (const auto& element : value.asArray()) {
            counted = bodyBytes(element, limit, counted + 1);
            if (counted > limit) break;
        }
        return counted + 2;
    }
    return counted + 8;
}


bool isShortcutKey(std::string_view key) {
    return key == "a" || key == "d" || key == "s" || key == "f" || key == "l" || key == "r";
}

// The empty id passes, so a message may name a listing with empty text. Otherwise exactly 32
// letters from a to p are needed; upper case fails.
bool isStoreListing(std::string_view id) {
    if (id.empty()) return true;
    if (id.size() != 32) return false;
    for (char c : id)
        if (c < 'a' || c > 'p') return false;
    return true;
}

}  // namespace

std::size_t largestScriptMessageBytes(std::string_view name) {
    const HandlerRule* rule = ruleFor(name);
    // Zero for an unknown name.
    return rule ? rule->largestBytes : 0;
}

bool isBlockedPopupToken(std::string_view token) {
    if (token.size() != 36) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at indexes 8, 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> linkPreviewAddress(std::string_view address) {
    if (address.empty() || characterCount(address) > largestLinkAddress) return std::nullopt;
    if (containsControlOrBidiCharacter(address)) return std::nullopt;
    auto url = Url::parse(address);
    // A relative address has no scheme and is refused. The scheme is lower-cased only for the
    // comparison below, so `HTTPS` passes as well.
    if (!url || !url->scheme()) return std::nullopt;
    std::string scheme = asciiLowercased(*url->scheme());
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel" && scheme != "ftp")
        return std::nullopt;
    if (!url->hasUserInfo()) return url->absoluteString();
    // The user information sits between "//" and the last "@" of the authority.
    const std::string& whole = url->absoluteString();
    auto authority = whole.find("//");
    if (authority == std::string::npos) return std::nullopt;
    authority += 2;
    auto end = whole.find_first_of("/?#", authority);
    auto at = whole.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority) return std::nullopt;
    // The shortened text is parsed again, so what is returned is a valid address and not just
    // joined pieces.
    auto stripped = Url::parse(whole.substr(0, authority) + whole.substr(at + 1));
    if (!stripped) return std::nullopt;
    return stripped->absoluteString();
}

std::vector<ScriptMessageAction> readScriptMessage(std::string_view name, const JsonValue& body,
                                                   const ScriptMessageSender& sender) {
    const HandlerRule* rule = ruleFor(name);
    if (!rule) return {};
    // Password messages come from their own world alone, and nothing else comes from there.
    if (name == scriptMessageName::password ? !sender.credentialsWorld : !sender.browserWorld) return {};
    if (rule->mainFrameOnly && !sender.mainFrame) return {};
    if (!body.isObject()) return {};
    // The size is checked before any branch copies texts or the whole body into an action. A body
    // of exactly the limit passes.
    if (bodyBytes(body, rule->largestBytes) > rule->largestBytes) return {};

    if (name == scriptMessageName::blockedPopup) {
        const std::string* token = stringMember(body, "token");
        if (!token || !isBlockedPopupToken(*token)) return {};
        return {BlockedPopupReport{*token}};
    }
    if (name == scriptMessageName::pageRevision) {
        // A wheel claim wins over an edit reported in the same message.
        if (boolMember(body, "wheelClaimed") == true) return {WheelClaimReport{}};
        if (boolMember(body, "edited") == true) return {PageEditReport{}};
        return {};
    }
    if (name == scriptMessageName::linkPreview) {
        const std::string* frame = stringMember(body, "frame");
        const std::string* address = stringMember(body, "address");
        // An empty frame name passes, a missing one doesn't. Of the address only the length is
        // checked here; which schemes can be shown is decided in `linkPreviewAddress`.
        if (!frame || characterCount(*frame) > largestLinkFrameName) return {};
        if (!address || characterCount(*address) > largestLinkAddress) return {};
        return {LinkPreviewReport{*frame, *address}};
    }
    if (name == scriptMessageName::favicon) return {FaviconReport{body}};
    if (name == scriptMessageName::shortcut) {
        const std::string* key = stringMember(body, "key");
        if (!key || !isShortcutKey(*key)) return {};
        // A page that does not say lets the browser assume it kept the key.
        return {ShortcutAnswer{*key, boolMember(body, "claimed").value_or(true)}};
    }
    if (name == scriptMessageName::store) {
        const std::string* action = stringMember(body, "action");
        const std::string* id = stringMember(body, "id");
        // A body without a listing speaks of the page's.
        if (!action || (*action != "state" && *action != "install")) return {};
        // A missing id and an unusable one differ: `{"action": "state"}` gives a message with
        // `named` false, while an `id` that is there but isn't text gives nothing.
        if (!id) return body.contains("id") ? std::vector<ScriptMessageAction>{}
                                            : std::vector<ScriptMessageAction>{StoreMessage{*action, "", false}};
        if (!isStoreListing(*id)) return {};
        return {StoreMessage{*action, *id}};
    }
    if (name == scriptMessageName::media) {
        // The two reports are checked independently: a pointer report stays even when the frame or
        // the sources are unusable.
        std::vector<ScriptMessageAction> actions;
        if (auto pointer = boolMember(body, "pointer")) actions.emplace_back(PointerReport{*pointer});
        const std::string* frame = stringMember(body, "frame");
        const JsonValue* sources = body.find("sources");
        if (frame && characterCount(*frame) <= largestLinkFrameName && sources && sources->isArray()) {
            bool dictionaries = true;
            // One element that isn't an object drops the whole media report, but an empty array
            // passes and reports no sources.
            for (const auto& source : sources->asArray()) dictionaries = dictionaries && source.isObject();
            if (dictionaries) actions.emplace_back(MediaReport{*frame, *sources});
        }
        return actions;
    }
    if (name == scriptMessageName::password) return {PasswordMessage{body}};
    // Every name in the table has its branch above, so this is reached only if an entry is added
    // without one.
    return {};
}

}  // namespace mirl
