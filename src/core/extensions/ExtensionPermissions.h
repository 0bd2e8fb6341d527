#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

// What a `permissions` call names: API permissions and website patterns ("origins").
struct PermissionSet {
    std::vector<std::string> permissions;
    std::vector<std::string> origins;
    friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// Reads {"permissions": [...], "origins": [...]}; throws ExtensionCallError for another shape or
// a pattern that is none.
PermissionSet permissionSet(const JsonValue& value, const std::string& api);
JsonValue permissionSetJson(const PermissionSet& set);

// What the record holds now.
PermissionSet grantedPermissions(const InstalledExtension& record);
// Whether the record holds every permission and covers every origin of the set.
bool holdsPermissions(const InstalledExtension& record, const PermissionSet& set);

// The refusal of a request for what the manifest doesn't declare (as required or optional);
// none when it may be asked for.
std::optional<std::string> permissionRequestRefusal(const JsonValue& manifest, const PermissionSet& set);

// The record with the set added, or with the set taken away; taking away what the manifest
// requires is refused (ExtensionCallError).
InstalledExtension withPermissions(InstalledExtension record, const PermissionSet& set);
InstalledExtension withoutPermissions(InstalledExtension record, const PermissionSet& set,
                                      const JsonValue& manifest);

// The prompt's text: one line per permission, then one per website, each sorted.
std::string permissionRequestText(const PermissionSet& set);

}  // namespace mirl
