#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/ExtensionColorTheme.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// An extension installed in one profile; `id` also names its folder under "Extensions".
struct InstalledExtension {
    Uuid id = Uuid::make();
    std::string name;
    bool enabled = true;
    // API permissions and website access patterns from the manifest.
    std::vector<std::string> permissions;
    std::vector<std::string> hosts;
    // Web-store identifier when installed from the store.
    std::optional<std::string> storeID;
    std::optional<std::string> version;
    // Compatibility findings shown to the user.
    std::optional<std::vector<std::string>> diagnostics;
    // Status line shown with the extension.
    std::optional<std::string> status;
    std::optional<ExtensionColorTheme> colorTheme;
    std::optional<bool> isTheme;

    bool operator==(const InstalledExtension&) const = default;
};

void toJson(JsonWriter& out, const InstalledExtension& value);
void fromJson(const JsonIn& in, InstalledExtension& out);

}  // namespace mirl
