#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// Whether the call is one of `scripting`'s content-script registration calls
// ("scripting.registerContentScripts", ...).
bool isContentScriptRegistrationCall(const std::string& api);

// The content scripts an extension registered at run time, in the API's form with every default
// filled in. Those that persist across sessions are kept in a file (when it is given); the
// others last while the extension runs.
class ContentScriptRegistrations {
public:
    // Whether the extension has a file at a path ("js/a.js").
    using FileCheck = std::function<bool(const std::string& path)>;

    // Reads the kept registrations; an unreadable or malformed file is none.
    ContentScriptRegistrations(std::optional<std::filesystem::path> file, FileCheck exists);

    // Answers a registration call (its arguments: one, null for none) and keeps the change:
    // nothing changes when it is refused. Throws ExtensionCallError with the text the call's
    // promise rejects with, or FileError when the file can't be written.
    JsonValue perform(const std::string& api, const JsonValue& args);

    const std::vector<JsonValue>& scripts() const { return scripts_; }
    // The registrations as a manifest's "content_scripts" entries, for the engine.
    JsonValue manifestEntries() const;

private:
    // A registration checked and completed; `before` is the one it updates.
    JsonValue checked(const JsonValue& given, const JsonValue* before) const;
    void keep(std::vector<JsonValue> scripts);

    std::optional<std::filesystem::path> file_;
    FileCheck exists_;
    std::vector<JsonValue> scripts_;
};

}  // namespace mirl
