/*
 * Reads the options of an extension's notification into a notice, and writes and reads back the
 * identifier under which the desktop knows that notification. Creating and updating share one
 * path: the notice starts as a copy of the previous one, and the options given replace its fields.
 * The identifier has parts of fixed length before the extension's own id, so writer and reader
 * must agree on prefix, lengths and dots.
 */
#include "core/extensions/ExtensionNotifications.h"

#include <algorithm>

#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

constexpr std::string_view identifierPrefix = "extension.";
// A UUID's usual text: 32 hexadecimal digits and 4 hyphens. The reader finds the dots by this
// length.
constexpr std::size_t uuidLength = 36;

const char* const noticeTypes[] = {"basic", "image", "list", "progress"};

}  // namespace

ExtensionNotice noticeFromOptions(const JsonValue& options, bool creating, const ExtensionNotice& previous) {
    if (!options.isObject()) throw ExtensionCallError("Invalid value for notification options.");
    const std::string* type = stringMember(options, "type");
    // Only creating needs all four; an update may name just what changes.
    if (creating && !(type && stringMember(options, "iconUrl") && stringMember(options, "title") &&
                      stringMember(options, "message")))
        throw ExtensionCallError(
            "Some of the required properties are missing: type, iconUrl, title and message.");
    // The type is checked on an update too, if given, but the notice doesn't keep it.
    if (type && std::find(std::begin(noticeTypes), std::end(noticeTypes), *type) == std::end(noticeTypes))
        throw ExtensionCallError("Invalid value for type.");
    ExtensionNotice notice = previous;
    if (const auto* title = stringMember(options, "title")) notice.title = *title;
    if (const auto* message = stringMember(options, "message")) notice.message = *message;
    if (const auto* context = stringMember(options, "contextMessage")) notice.context = *context;
    // A list's items show as lines, as desktops without lists show them.
    if (const JsonValue* items = options.find("items"); items && items->isArray()) {
        std::string lines;
        for (const auto& item : items->asArray()) {
            const std::string* title = stringMember(item, "title");
            const std::string* message = stringMember(item, "message");
            if (!title || !message) throw ExtensionCallError("Invalid value for items.");
            // Items titled "A" and "B" with messages "1" and "2" give "A: 1", a line break and "B:
            // 2"; no break comes before the first.
            lines += (lines.empty() ? "" : "\n") + *title + ": " + *message;
        }
        if (!lines.empty()) notice.context = notice.context.empty() ? lines : notice.context + "\n" + lines;
    }
    if (auto silent = boolMember(options, "silent")) notice.silent = *silent;
    return notice;
}

std::string extensionNotificationIdentifier(const Uuid& profileID, const Uuid& recordID,
                                            const std::string& id) {
    return std::string(identifierPrefix) + profileID.toString() + "." + recordID.toString() + "." + id;
}

std::optional<ExtensionNotificationTarget> extensionNotificationTarget(std::string_view identifier) {
    if (!identifier.starts_with(identifierPrefix)) return std::nullopt;
    identifier.remove_prefix(identifierPrefix.size());
    // After the prefix, the dots sit at 36 and 73 and the id starts at 74, the least size
    // accepted. The id is thus whatever remains: it may be empty or contain dots itself, since
    // nothing searches for a separator.
    if (identifier.size() < 2 * uuidLength + 2 || identifier[uuidLength] != '.' ||
        identifier[2 * uuidLength + 1] != '.')
        return std::nullopt;
    auto profile = Uuid::fromString(identifier.substr(0, uuidLength));
    auto record = Uuid::fromString(identifier.substr(uuidLength + 1, uuidLength));
    if (!profile || !record) return std::nullopt;
    return ExtensionNotificationTarget{*profile, *record, std::string(identifier.substr(2 * uuidLength + 2))};
}

}  // namespace mirl
