#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/extensions/ExtensionManager.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// What "management" may do with the profile's extensions, as the extensions page does it through
// the profile's extension manager.
struct ManagedExtensions {
    // The folder a record's extension runs from, whose manifest describes it.
    std::function<std::filesystem::path(const Uuid& recordID)> folder;
    // Turns one on or off; `done` runs once that ended, whichever way.
    std::function<void(const InstalledExtension& record, bool enabled, std::function<void()> done)> setEnabled;
    // Removes one: unloaded, its folder in the Trash. Runs after the call that asked has returned,
    // since the calling extension's own pages go with it.
    std::function<void(const InstalledExtension& record)> remove;
    // Asks the user in a window of the profile, answering whether the first button was chosen;
    // false when no window can ask.
    std::function<bool(const InstallConfirmation& question, std::function<void(bool)> answer)> confirm;
};

// "management": the calling extension itself (getSelf, uninstallSelf) without a permission; with
// "management" the profile's other extensions too (get, getAll, and setEnabled and uninstall,
// which the user confirms after using the calling page). Installed from a store or a package an extension is "normal", from a folder
// "development"; nothing here is "sideload".
std::unique_ptr<ExtensionApiNamespace> makeManagementApi(ExtensionProfileAccess profile,
                                                         ManagedExtensions extensions);

// An installed extension as "management" describes it (its ExtensionInfo), from its record and
// the manifest in `folder`.
JsonValue managementInfo(const InstalledExtension& record, const std::filesystem::path& folder);

// Tells every other loaded extension that holds "management" what became of `record`
// (onInstalled, onUninstalled with its id, onEnabled, onDisabled).
void tellManagementChange(const ExtensionApiEvents& events, ExtensionChange change,
                          const InstalledExtension& record, const std::filesystem::path& folder);

}  // namespace mirl
