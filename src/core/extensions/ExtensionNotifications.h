#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"
#include "core/base/Uuid.h"

namespace mirl {

// What a desktop notification of an extension shows.
struct ExtensionNotice {
    std::string title;
    std::string message;
    // The line under the message ("contextMessage"), or the items of a list notification.
    std::string context;
    bool silent = false;

    bool operator==(const ExtensionNotice&) const = default;
};

// The notice `notifications.create` (with `creating`) or `update` makes of its options, the
// update's over `previous`. Throws ExtensionCallError with Chrome's texts for options it can't take.
ExtensionNotice noticeFromOptions(const JsonValue& options, bool creating,
                                  const ExtensionNotice& previous = {});

// The desktop's identifier of an extension's notification: "extension.", the profile, the
// extension's record and the extension's own id; read back when the user clicks it.
std::string extensionNotificationIdentifier(const Uuid& profileID, const Uuid& recordID,
                                            const std::string& id);
struct ExtensionNotificationTarget {
    Uuid profileID;
    Uuid recordID;
    std::string id;
};
std::optional<ExtensionNotificationTarget> extensionNotificationTarget(std::string_view identifier);

// The texts the extensions hear when the desktop can't show their notifications.
inline constexpr const char* noNotificationService =
    "Notifications can’t be shown: no notification service runs on this desktop.";
inline constexpr const char* notificationRefused = "The desktop refused the notification.";

}  // namespace mirl
