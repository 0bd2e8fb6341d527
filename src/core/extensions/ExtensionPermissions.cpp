/*
 * Reads the permission sets that extensions name in their calls, checks them against the manifest
 * and the installed record, and produces the changed record and the prompt's text. A set keeps API
 * permissions and website patterns apart: the former are compared as exact text, the latter also
 * by whether one pattern covers another. The two functions that change a record work on a copy and
 * return it, so nothing is granted or taken away until the caller puts the result to use. They
 * don't check whether a request is allowed; permissionRequestRefusal answers that separately.
 */
#include "core/extensions/ExtensionPermissions.h"

#include <algorithm>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/PermissionPrompt.h"

namespace mirl {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether one of the patterns covers `origin`.
bool covered(const std::vector<std::string>& patterns, const std::string& origin) {
    // Text that doesn't parse as a pattern is covered by nothing. One listed pattern has to cover
    // the whole of the origin; several that would do so only together don't count.
    auto asked = ExtensionMatchPattern::parse(origin);
    if (!asked) return false;
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& text) {
        auto pattern = ExtensionMatchPattern::parse(text);
        return pattern && pattern->covers(*asked);
    });
}

// The manifest's permissions of one kind, split into API permissions and website patterns.
PermissionSet declared(const JsonValue& manifest, const char* permissionsKey, const char* hostsKey) {
    PermissionSet set;
    if (const JsonValue* list = manifest.find(permissionsKey); list && list->isArray())
        for (const auto& item : list->asArray()) {
            if (!item.isString()) continue;
            // Website patterns may stand among the API permissions, as version 2 manifests write
            // them, so each item is sorted by its kind. The hosts key below holds only patterns
            // and needs no such test.
            if (isHostPermission(item.asString()))
                set.origins.push_back(item.asString());
            else
                set.permissions.push_back(item.asString());
        }
    if (const JsonValue* list = manifest.find(hostsKey); list && list->isArray())
        for (const auto& item : list->asArray())
            if (item.isString()) set.origins.push_back(item.asString());
    return set;
}

}  // namespace

PermissionSet permissionSet(const JsonValue& value, const std::string& api) {
    // Builds the error without throwing it, so each use below has to say throw.
    auto wrong = [&] { return ExtensionCallError("Wrong arguments for " + api + "."); };
    if (!value.isObject()) throw wrong();
    PermissionSet set;
    // Both members go through the same reading; each key is paired with a pointer to the list it
    // fills.
    for (auto [key, list] :
         {std::pair{"permissions", &set.permissions}, std::pair{"origins", &set.origins}}) {
        const JsonValue* given = value.find(key);
        // A missing or null member leaves its list empty, so {} is a valid, empty set.
        if (!given || given->isNull()) continue;
        if (!given->isArray()) throw wrong();
        for (const auto& item : given->asArray()) {
            if (!item.isString()) throw wrong();
            // Repeated items are kept once, in the order of their first appearance.
            if (!contains(*list, item.asString())) list->push_back(item.asString());
        }
    }
    // One bad pattern fails the whole call, and the error quotes it.
    for (const auto& origin : set.origins)
        if (!ExtensionMatchPattern::parse(origin))
            throw ExtensionCallError("Invalid value for origin pattern " + origin + ".");
    return set;
}

JsonValue permissionSetJson(const PermissionSet& set) {
    JsonValue permissions = JsonValue::array(), origins = JsonValue::array();
    for (const auto& item : set.permissions) permissions.push_back(item);
    for (const auto& item : set.origins) origins.push_back(item);
    return JsonValue::object({{"permissions", std::move(permissions)}, {"origins", std::move(origins)}});
}

PermissionSet grantedPermissions(const InstalledExtension& record) {
    return {record.permissions, record.hosts};
}

bool holdsPermissions(const InstalledExtension& record, const PermissionSet& set) {
    for (const auto& permission : set.permissions)
        if (!contains(record.permissions, permission)) return false;
    // The exact text is tried first, which also lets an origin count as held when it doesn't parse
    // but stands in the record word for word. An empty set is held by every record.
    for (const auto& origin : set.origins)
        if (!contains(record.hosts, origin) && !covered(record.hosts, origin)) return false;
    return true;
}

std::optional<std::string> permissionRequestRefusal(const JsonValue& manifest, const PermissionSet& set) {
    auto required = declared(manifest, "permissions", "host_permissions");
    auto optional = declared(manifest, "optional_permissions", "optional_host_permissions");
    // Required permissions pass as well as optional ones, so asking again for what the extension
    // has from the start isn't refused.
    for (const auto& permission : set.permissions)
        if (!contains(required.permissions, permission) && !contains(optional.permissions, permission))
            return "Only permissions specified in the manifest may be requested.";
    // An origin passes if a declared pattern covers it, even though the manifest doesn't spell it
    // that way.
    for (const auto& origin : set.origins)
        if (!covered(required.origins, origin) && !covered(optional.origins, origin))
            return "Only permissions specified in the manifest may be requested.";
    return std::nullopt;
}

InstalledExtension withPermissions(InstalledExtension record, const PermissionSet& set) {
    for (const auto& permission : set.permissions)
        if (!contains(record.permissions, permission)) record.permissions.push_back(permission);
    // Compared by text and not by coverage: a narrow origin is added beside a broader one that
    // already covers it, and so stays in the record if the broader one is later taken away.
    for (const auto& origin : set.origins)
        if (!contains(record.hosts, origin)) record.hosts.push_back(origin);
    return record;
}

InstalledExtension withoutPermissions(InstalledExtension record, const PermissionSet& set,
                                      const JsonValue& manifest) {
    // Every item is checked before the first is removed, so a set that mixes optional and required
    // items throws and removes nothing.
    auto required = declared(manifest, "permissions", "host_permissions");
    for (const auto& permission : set.permissions)
        if (contains(required.permissions, permission))
            throw ExtensionCallError("You cannot remove required permissions.");
    for (const auto& origin : set.origins)
        if (contains(required.origins, origin))
            throw ExtensionCallError("You cannot remove required permissions.");
    // Removes by exact text and keeps the order of the rest; an item the record doesn't hold is
    // passed over without an error.
    auto without = [](std::vector<std::string>& list, const std::vector<std::string>& gone) {
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const auto& item) { return contains(gone, item); }),
            list.end());
    };
    without(record.permissions, set.permissions);
    without(record.hosts, set.origins);
    return record;
}

std::string permissionRequestText(const PermissionSet& set) {
    std::string permissions = permissionPromptText(set.permissions);
    std::string origins = accessPromptText(set.origins);
    // The line break goes in only between two texts that both have content, so the prompt has no
    // blank first or last line.
    if (permissions.empty()) return origins;
    if (origins.empty()) return permissions;
    return permissions + "\n" + origins;
}

}  // namespace mirl
