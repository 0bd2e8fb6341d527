#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

struct ExtensionManifest;

// Where a profile's extensions live: "Extensions/<profile id>/<record id>/" in the data folder,
// with "original", "original.crx" and "runtime" in each record folder.
struct ExtensionStorage {
    std::filesystem::path dataFolder;

    std::filesystem::path profileFolder(const Uuid& profileID) const;
    std::filesystem::path recordFolder(const Uuid& profileID, const Uuid& recordID) const;
};

// Copies an extension folder without following links, folders 0700 and files 0600. The tree
// may have changed since it was checked: a link, a special file or more than the folder
// check's limits stops the copy with that check's error. The destination must not exist; a
// failed copy leaves none.
void copyExtensionFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the record folder and fills it: "original" and "runtime" copies of `folder` and, for a
// package, "original.crx". Any failure removes the record folder again.
void storeExtensionCopies(const std::filesystem::path& recordFolder, const std::filesystem::path& folder,
                          const std::optional<std::string>& package);

// The record an installation makes from what the extension asks for, before it is loaded:
// disabled, "installed · compatibility pending". Throws PackageError without a name and version.
InstalledExtension newInstalledRecord(const ExtensionManifest& manifest,
                                      const std::optional<std::string>& storeID, bool isTheme);

}  // namespace mirl
