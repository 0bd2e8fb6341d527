#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/extensions/ExtensionNotifications.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// What "notifications" reaches of the engine and the desktop.
struct NotificationsApiPort {
    // The notifications the loaded extension shows, by its own ids.
    std::function<std::map<std::string, ExtensionNotice>*(const Uuid& recordID)> shown;
    // Shows one on the desktop, or withdraws it when `notice` is none: the refusal's text when it
    // can't be shown.
    std::function<std::optional<std::string>(const Uuid& recordID, const std::string& id,
                                             const std::optional<ExtensionNotice>& notice)>
        show;
    ExtensionPageEvents toPages;
};

// "notifications": the extension's notices on the desktop, by the ids it gives them.
std::unique_ptr<ExtensionApiNamespace> makeNotificationsApi(NotificationsApiPort port);

}  // namespace mirl
