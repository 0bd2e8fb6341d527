/*
 * Turns an extension folder's manifest and message files into an ExtensionManifest, and puts
 * message texts into style sheets. readExtensionManifest does the disk work and hands plain texts
 * to parseExtensionManifest, which strips comments, parses, merges the locales into one message
 * table and then localizes the manifest and sorts out its permissions. A manifest that can't be
 * read or parsed throws, while a broken message file costs only that locale's texts. The merged
 * table has lower-cased names, and localizedStyleSheet and extensionRuntimeData take it in that
 * form. No state is kept between calls.
 */
#include "core/extensions/ExtensionManifest.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/base/Text.h"
#include "core/extensions/ExtensionFolderCheck.h"
#include "core/extensions/FileAccessError.h"

namespace mirl {

namespace fs = std::filesystem;

namespace {

const char* const unreadableText = "The data couldn’t be read because it isn’t in the correct format.";

// Reads in chunks and gives up as soon as the text exceeds `limit`, so an oversized file is never
// held whole; a file of exactly `limit` bytes still passes.
std::string readSmallFile(const fs::path& path, std::uintmax_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::error_code error;
        // symlink_status doesn't follow links, so a link whose target is gone counts as existing
        // and is reported as permission denied rather than as a missing file.
        bool exists = fs::exists(fs::symlink_status(path, error));
        throw FileAccessError(path, std::make_error_code(exists ? std::errc::permission_denied
                                                                : std::errc::no_such_file_or_directory));
    }
    std::string text;
    char chunk[16384];
    // The last read usually comes up short and sets the fail state; gcount() then still tells how
    // many bytes arrived, and without that test the file's tail would be lost.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (text.size() > limit) throw FileAccessError(path, std::make_error_code(std::errc::file_too_large));
    }
    return text;
}

// Message names compare without regard to ASCII case, as the extension system does.
std::optional<std::string> message(const JsonValue& messages, std::string_view name) {
    for (const auto& [key, entry] : messages.asObject()) {
        if (asciiLowercased(key) != asciiLowercased(name)) continue;
        // An entry without a text "message" doesn't end the search: a later key that differs only
        // in case may still supply one.
        if (const auto* text = stringMember(entry, "message")) return *text;
    }
    return std::nullopt;
}

// Copies the text between placeholders and replaces each one in a single pass. In "Hi
// __MSG_name__!" `start` is 3, the name begins at 9, `end` is 13 and the scan resumes at 15 with
// "!". Inserted text isn't scanned again, so a message that contains a placeholder can't cause a
// loop.
std::string localized(std::string_view text, const JsonValue& messages) {
    std::string out;
    std::size_t position = 0;
    while (true) {
        auto start = text.find("__MSG_", position);
        auto end = start == std::string_view::npos ? start : text.find("__", start + 6);
        // Either no placeholder is left or the last one has no closing "__"; both ways the rest is
        // copied as it stands.
        if (end == std::string_view::npos) {
            out += text.substr(position);
            return out;
        }
        out += text.substr(position, start - position);
        auto found = message(messages, text.substr(start + 6, end - start - 6));
        // An unknown message reads as nothing, as in the browsers that defined the form.
        if (found) out += *found;
        position = end + 2;
    }
}

// Rebuilds the document with only string values localized; object keys, numbers, booleans and null
// stay as they are.
JsonValue localizedDocument(const JsonValue& value, const JsonValue& messages) {
    if (value.isString()) return JsonValue(localized(value.asString(), messages));
    if (value.isArray()) {
        JsonValue out = JsonValue::array();
        for (const auto& item : value.asArray()) out.push_back(localizedDocument(item, messages));
        return out;
    }
    if (value.isObject()) {
        JsonValue out = JsonValue::object();
        for (const auto& [key, item] : value.asObject()) out[key] = localizedDocument(item, messages);
        return out;
    }
    return value;
}

// The text with its "//" and "/* */" comments left out (outside strings), as extensions write
// them in their manifests and message files for the browsers that allow them.
std::string withoutComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            out += c;
            // An escape is copied together with the character after it, so \" doesn't end the
            // string and a following "//" stays text.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                quoted = false;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Stops one short of the newline, which the loop's ++i then reaches and copies.
            // Without a newline, `i` becomes the last index and the loop ends.
            i = std::min(text.find('\n', i), text.size()) - 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            auto end = text.find("*/", i + 2);
            // A comment left open stays, and the document then fails to read.
            if (end == std::string_view::npos) {
                out += text.substr(i);
                break;
            }
            i = end + 1;
            out += ' ';
        } else {
            quoted = c == '"';
            out += c;
        }
    }
    return out;
}

void appendStrings(const JsonValue& list, std::vector<std::string>& out) {
    for (const auto& item : list.asArray())
        if (item.isString()) out.push_back(item.asString());
}

}  // namespace

std::string localizedStyleSheet(std::string_view css, const JsonValue& messages, const std::string& key,
                                const std::string& locale) {
    if (css.find("__MSG_") == std::string_view::npos) return std::string(css);
    JsonValue all = messages.isObject() ? messages : JsonValue::object();
    const std::pair<const char*, std::string> predefined[] = {
        {"@@extension_id", key},       {"@@ui_locale", locale.empty() ? std::string("en") : locale},
        {"@@bidi_dir", "ltr"},         {"@@bidi_reversed_dir", "rtl"},
        {"@@bidi_start_edge", "left"}, {"@@bidi_end_edge", "right"},
    };
    // Set after the extension's own messages were copied, so a predefined name replaces an entry
    // stored under the same key.
    for (const auto& [name, text] : predefined) all[name] = JsonValue::object({{"message", text}});
    return localized(css, all);
}

bool isHostPermission(std::string_view permission) {
    return permission.find("://") != std::string_view::npos || permission == "<all_urls>";
}

std::vector<std::string> preferredExtensionLocales() {
    std::vector<std::string> locales;
    for (const char* const* name = g_get_language_names(); *name; ++name) {
        std::string locale = *name;
        if (locale == "C" || locale == "POSIX") continue;
        // Drops the encoding and modifier: "de_AT.UTF-8" and "de_AT" both give "de_AT", and the
        // check below keeps just the first, which preserves the order of preference.
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (std::find(locales.begin(), locales.end(), locale) == locales.end()) locales.push_back(locale);
    }
    return locales;
}

ExtensionManifest parseExtensionManifest(std::string_view manifestText,
                                         const std::vector<std::pair<std::string, std::string>>& messageFiles,
                                         const std::vector<std::string>& locales) {
    ExtensionManifest result;
    JsonValue document;
    try {
        document = parseJson(withoutComments(manifestText));
    } catch (const JsonError&) {
        throw std::runtime_error(unreadableText);
    }
    // A top level such as an array is valid JSON but leaves the empty object in place, so the
    // steps below find no members instead of failing.
    if (document.isObject()) result.manifest = std::move(document);
    const JsonValue& manifest = result.manifest;
    // A version no int holds (1e30, NaN) is no version this program knows: it stays 0.
    if (auto number = numberMember(manifest, "manifest_version");
        number && std::isfinite(*number) && std::abs(*number) < 1e9)
        result.manifestVersion = static_cast<int>(*number);

    // Each message from the first locale in the order that has it: the user's languages, then
    // the default locale, so a half-translated locale still shows every text.
    JsonValue messages = JsonValue::object();
    std::vector<std::string> order = locales;
    if (const auto* fallback = stringMember(manifest, "default_locale")) order.push_back(*fallback);
    for (const auto& locale : order) {
        for (const auto& [name, text] : messageFiles) {
            if (name != locale) continue;
            try {
                JsonValue table = parseJson(withoutComments(text));
                if (table.isObject()) {
                    // The first locale whose file holds a JSON object gives its name, even if
                    // later locales fill in some of the messages.
                    if (result.locale.empty()) result.locale = name;
                    for (const auto& [key, entry] : table.asObject()) {
                        auto lower = asciiLowercased(key);
                        // The first locale to supply a name wins. With the order "de_AT", "de",
                        // "en", a text found only in "en" is still used, but never over a German
                        // one.
                        if (entry.isObject() && !messages.contains(lower)) messages[lower] = entry;
                    }
                }
            } catch (const JsonError&) {
                result.errors.push_back("The messages of the locale “" + name + "” can’t be read.");
            }
            break;
        }
    }
    result.messages = messages;
    result.localizedManifest = localizedDocument(manifest, messages);

    if (const auto* name = stringMember(manifest, "name")) result.displayName = localized(*name, messages);
    if (const auto* version = stringMember(manifest, "version")) result.version = *version;

    std::vector<std::string> permissions, patterns;
    appendStrings(manifest["permissions"], permissions);
    // The split looks at each entry's form, not at the manifest version, so a website pattern
    // under "permissions" counts as a pattern in version 3 too.
    for (auto& permission : permissions) {
        if (isHostPermission(permission))
            patterns.push_back(permission);
        else
            result.requestedPermissions.push_back(permission);
    }
    appendStrings(manifest["host_permissions"], patterns);
    for (const auto& script : manifest["content_scripts"].asArray())
        appendStrings(script["matches"], patterns);
    // Content scripts often repeat host permissions; unique() removes only neighbouring
    // duplicates, so the sort has to come first.
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    result.requestedPermissionMatchPatterns = std::move(patterns);
    std::sort(result.requestedPermissions.begin(), result.requestedPermissions.end());
    result.requestedPermissions.erase(
        std::unique(result.requestedPermissions.begin(), result.requestedPermissions.end()),
        result.requestedPermissions.end());
    // Recorded as an error rather than thrown, so the caller still gets the rest of the manifest.
    // A manifest with a "theme" is exempt.
    if (result.manifestVersion != 2 && result.manifestVersion != 3 && !manifest.contains("theme"))
        result.errors.push_back("Only manifest versions 2 and 3 are supported.");
    return result;
}

JsonValue extensionRuntimeData(const ExtensionManifest& manifest, const std::vector<std::string>& languages) {
    JsonValue accepted = JsonValue::array();
    for (auto language : languages) {
        // Locale names use an underscore, language tags a hyphen: "de_AT" becomes "de-AT". The
        // loop variable is a copy, so the caller's list stays unchanged.
        std::replace(language.begin(), language.end(), '_', '-');
        accepted.push_back(language);
    }
    return JsonValue::object({{"manifest", manifest.localizedManifest},
                              {"messages", manifest.messages},
                              {"locale", manifest.locale},
                              {"languages", std::move(accepted)}});
}

ExtensionManifest readExtensionManifest(const fs::path& folder, const std::vector<std::string>& locales) {
    std::string manifest = readSmallFile(folder / "manifest.json", maximumManifestSize);
    std::vector<std::pair<std::string, std::string>> messageFiles;
    std::error_code error;
    // With the error code passed, a missing "_locales" folder yields an empty range instead of an
    // exception. The order in which folders turn up doesn't matter, as the parser goes by its own
    // locale order.
    for (const auto& entry : fs::directory_iterator(folder / "_locales", error)) {
        auto file = entry.path() / "messages.json";
        // The link itself is examined, so a "messages.json" that is a symbolic link is skipped, as
        // is a folder of that name.
        if (!fs::is_regular_file(fs::symlink_status(file, error))) continue;
        try {
            messageFiles.emplace_back(entry.path().filename().string(),
                                      readSmallFile(file, maximumManifestSize));
        } catch (const std::runtime_error&) {
            // An unreadable locale is left out; the name falls back to another one.
        }
    }
    return parseExtensionManifest(manifest, messageFiles, locales);
}

}  // namespace mirl
