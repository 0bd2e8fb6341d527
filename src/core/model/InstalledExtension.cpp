/*
 * Reads and writes an installed extension as JSON through one field list, so both directions use
 * the same keys.
 */
#include "core/model/InstalledExtension.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto installedExtensionFields = [](auto& field, auto& extension) {
    field("id", extension.id);
    field("name", extension.name);
    field("enabled", extension.enabled);
    // Permissions and hosts are plain lists, not optionals like `storeID` and the fields after it,
    // and are the two fields that carry defaultWhenMissing.
    field("permissions", extension.permissions, defaultWhenMissing);
    field("hosts", extension.hosts, defaultWhenMissing);
    field("storeID", extension.storeID);
    field("version", extension.version);
    field("diagnostics", extension.diagnostics);
    field("status", extension.status);
    field("colorTheme", extension.colorTheme);
    field("isTheme", extension.isTheme);
};

void toJson(JsonWriter& out, const InstalledExtension& value) {
    writeFields(out, value, installedExtensionFields);
}
void fromJson(const JsonIn& in, InstalledExtension& out) { readFields(in, out, installedExtensionFields); }

}  // namespace mirl
