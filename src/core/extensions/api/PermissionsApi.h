#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// What "permissions" reaches of the engine and the user.
struct PermissionsApiPort {
    // The loaded extension's manifest.
    std::function<JsonValue(const Uuid& recordID)> manifest;
    // Its record as loaded now; none once it went.
    std::function<const InstalledExtension*(const Uuid& recordID)> record;
    // Gives the loaded extension the grants of its changed record, and keeps that record.
    std::function<void(const Uuid& recordID, const InstalledExtension& record)> regrant;
    // Asks the user whether to allow `request`; false when no window can ask.
    std::function<void(const Uuid& recordID, const std::string& request, std::function<void(bool)> answer)>
        ask;
    ExtensionPageEvents toPages;
};

// "permissions": what the extension holds of what it may ask for, more of it only through the
// user, and giving some of it back.
std::unique_ptr<ExtensionApiNamespace> makePermissionsApi(PermissionsApiPort port);

}  // namespace mirl
