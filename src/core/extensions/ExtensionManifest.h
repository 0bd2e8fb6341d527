#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// What an extension folder's "manifest.json" (versions 2 and 3) asks for, with "__MSG_…__"
// texts taken from its "_locales".
struct ExtensionManifest {
    // The whole document; an empty object when its top level is no object.
    JsonValue manifest = JsonValue::object();
    int manifestVersion = 0;
    // The localized "name"; none when absent or not text.
    std::optional<std::string> displayName;
    std::optional<std::string> version;
    // API permission names, without website patterns.
    std::vector<std::string> requestedPermissions;
    // Website match patterns: version 2's from "permissions", version 3's "host_permissions",
    // and the content scripts' "matches".
    std::vector<std::string> requestedPermissionMatchPatterns;
    // What the reader could not use, one line each.
    std::vector<std::string> errors;
    // The messages the extension's texts come from, by lower-cased name: each from the first
    // locale that has it, the default locale last; and the first locale that had messages.
    JsonValue messages = JsonValue::object();
    std::string locale;
    // The manifest with every "__MSG_…__" text put in, as the extension's API shows it.
    JsonValue localizedManifest = JsonValue::object();
};

// What an extension's API needs at hand before its first call returns: its localized manifest,
// its messages and locale, and the user's languages (a JSON object).
JsonValue extensionRuntimeData(const ExtensionManifest& manifest, const std::vector<std::string>& languages);

// Reads the folder's manifest and its messages for the first of `locales` ("de_AT", "de")
// that the extension has, else its "default_locale". Throws when the manifest can't be read
// or isn't JSON.
ExtensionManifest readExtensionManifest(const std::filesystem::path& folder,
                                        const std::vector<std::string>& locales = {});

// The same over texts already read: the manifest and a message file's text per locale name.
ExtensionManifest parseExtensionManifest(std::string_view manifestText,
                                         const std::vector<std::pair<std::string, std::string>>& messageFiles,
                                         const std::vector<std::string>& locales = {});

// An extension's style sheet with its "__MSG_…__" names put in: from `messages` (as
// ExtensionManifest keeps them) and the predefined ones of the extension `key` ("@@extension_id",
// "@@ui_locale", "@@bidi_dir", ...).
std::string localizedStyleSheet(std::string_view css, const JsonValue& messages, const std::string& key,
                                const std::string& locale);

// Whether a permission entry names websites rather than an API.
bool isHostPermission(std::string_view permission);

// The user's languages as extension locale names, most preferred first ("de_AT", "de").
std::vector<std::string> preferredExtensionLocales();

}  // namespace mirl
