// A manifest and a message file from outside: read or refused, a read manifest's permissions
// are sorted, unique and hold no website pattern, and its commands' keys are ones the
// application can bind.
#include <algorithm>

#include "FuzzSupport.h"
#include "core/extensions/ExtensionCommands.h"
#include "core/extensions/ExtensionManifest.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the messages of the "en" locale, the rest the manifest.
    auto [messages, manifestText] = fuzz::lineAndRest(fuzz::text(data, size));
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
    // Its commands come by name, with at most four keys, each in the form the application binds.
    auto commands = extensionCommands(manifest.localizedManifest);
    std::size_t keys = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        fuzz::require(i == 0 || commands[i - 1].name < commands[i].name);
        if (commands[i].accelerator.empty()) {
            fuzz::require(commands[i].suggestedKey.empty());
            continue;
        }
        ++keys;
        fuzz::require(canonicalAccelerator(commands[i].accelerator) == commands[i].accelerator);
        fuzz::require(commandAccelerator(commands[i].suggestedKey) == commands[i].accelerator);
    }
    fuzz::require(keys <= 4);
    return 0;
}
