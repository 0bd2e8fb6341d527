#pragma once

#include <optional>
#include <string>

#include "core/base/Uuid.h"
#include "core/extensions/ExtensionNotifications.h"

namespace mirl {

class BrowserApplication;

// Shows an extension's notification on the desktop, or withdraws it (no notice): the refusal's
// text when no notification service runs or the desktop refuses it.
std::optional<std::string> showExtensionNotification(BrowserApplication& application, const Uuid& profileID,
                                                     const Uuid& recordID, const std::string& id,
                                                     const std::optional<ExtensionNotice>& notice);
// A click on a desktop notification of an extension: its pages hear it. False for another
// notification's identifier.
bool extensionNotificationClicked(BrowserApplication& application, const std::string& identifier);

}  // namespace mirl
