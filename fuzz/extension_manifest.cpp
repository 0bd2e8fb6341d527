// A manifest and a message file from outside: read or refused, a read manifest's permissions
// are sorted, unique and hold no website pattern.
#include <algorithm>

#include "FuzzSupport.h"
#include "core/extensions/ExtensionManifest.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    // The first line is the messages of the "en" locale, the rest the manifest.
    auto split = input.find('\n');
    auto messages = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    auto manifestText = split == std::string_view::npos ? input : input.substr(split + 1);
    ExtensionManifest manifest;
    try {
        manifest = parseExtensionManifest(manifestText, {{"en", std::string(messages)}}, {"en"});
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto& permissions = manifest.requestedPermissions;
    fuzz::require(std::is_sorted(permissions.begin(), permissions.end()));
    fuzz::require(std::adjacent_find(permissions.begin(), permissions.end()) == permissions.end());
    for (const auto& permission : permissions) fuzz::require(!isHostPermission(permission));
    fuzz::require(manifest.manifest.isObject());
    return 0;
}
