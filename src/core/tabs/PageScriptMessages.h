#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// The names of the messages the browser's own page scripts send.
namespace scriptMessageName {
inline constexpr std::string_view blockedPopup = "mirlBlockedPopup";
inline constexpr std::string_view pageRevision = "mirlPageRevision";
inline constexpr std::string_view linkPreview = "mirlLinkPreview";
inline constexpr std::string_view favicon = "mirlFavicon";
inline constexpr std::string_view shortcut = "mirlShortcut";
inline constexpr std::string_view store = "mirlStore";
inline constexpr std::string_view media = "mirlMedia";
inline constexpr std::string_view password = "mirlPassword";
}  // namespace scriptMessageName

// Where a message came from, as the browser's own part of the web process reports it: never
// what the page says about itself.
struct ScriptMessageSender {
    // The message was posted in the browser's own script world. A page's own scripts can reach
    // nothing else; a message from the page's world is never taken as the browser's.
    bool browserWorld = false;
    std::uint64_t frameID = 0;
    bool mainFrame = false;
    // The frame document's origin ("https://example.com:8443"; "null" when opaque).
    std::string origin;
    // Posted in the password scripts' world, the only one whose password messages count.
    bool credentialsWorld = false;
};

// The largest body a message may carry, counted over its texts and keys; the icon report with
// sixteen image data: links is the largest legitimate one.
std::size_t largestScriptMessageBytes(std::string_view name);

// What one message asks of the tab, once it passed the checks of its kind.
struct BlockedPopupReport {
    std::string token;
};
struct WheelClaimReport {};
struct PageEditReport {};
struct LinkPreviewReport {
    std::string frame;
    std::string address;
};
// Checked further by the tab against the page it shows.
struct FaviconReport {
    JsonValue body;
};
struct ShortcutAnswer {
    std::string key;
    bool claimed = true;
};
struct StoreMessage {
    std::string action;
    std::string id;
    // The body named a listing (`id`).
    bool named = true;
};
struct PointerReport {
    bool pointer = false;
};
// The sources are read by `TabMediaSources`.
struct MediaReport {
    std::string frame;
    JsonValue sources;
};
struct PasswordMessage {
    JsonValue body;
};
using ScriptMessageAction =
    std::variant<BlockedPopupReport, WheelClaimReport, PageEditReport, LinkPreviewReport, FaviconReport,
                 ShortcutAnswer, StoreMessage, PointerReport, MediaReport, PasswordMessage>;

// Reads one message of the browser's scripts: the sender's world and frame, the body's size,
// shape and every field's type and length. Answers what the tab is to apply, in order (a
// media message may carry a pointer report and a media report); nothing when any check fails,
// so a malformed or misdirected message changes nothing.
std::vector<ScriptMessageAction> readScriptMessage(std::string_view name, const JsonValue& body,
                                                   const ScriptMessageSender& sender);

// A hovered link's address as the link preview may show it: http, https, mailto, tel or ftp,
// without user name and password; none for anything else, for control or bidirectional
// formatting characters and for more than 8192 characters.
std::optional<std::string> linkPreviewAddress(std::string_view address);

// 32 lower-case hexadecimal digits grouped 8-4-4-4-12 with hyphens.
bool isBlockedPopupToken(std::string_view token);

}  // namespace mirl
