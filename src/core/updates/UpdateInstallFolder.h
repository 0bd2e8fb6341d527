#pragma once

#include <filesystem>
#include <optional>

namespace mirl {

// The file in a self-installed copy's folder that says mirl owns that folder.
inline constexpr const char* updateInstallMarker = "mirl-install";
// The file in an update archive (and an installed folder) that names its version.
inline constexpr const char* updateVersionFile = "mirl-version";

// What the running program's place tells about who may replace it.
struct InstallFolderFacts {
    // The running executable, absolute.
    std::filesystem::path executable;
    // The executable's folder is called "bin".
    bool inBinFolder = false;
    // The folder above "bin" holds the marker file.
    bool hasMarker = false;
    // That folder belongs to the user running the program.
    bool ownedByUser = false;
    // The user may write that folder and the folder it lies in (the new copy is unpacked beside it).
    bool writable = false;
};

enum class UpdateInstallMode {
    // mirl replaces its own folder.
    selfInstall,
    // A package manager (or the build) owns it: the update is handed to the desktop.
    packageManager,
};

struct InstallFolderDecision {
    UpdateInstallMode mode = UpdateInstallMode::packageManager;
    // The folder to replace, for a self-installed copy.
    std::optional<std::filesystem::path> folder;

    bool operator==(const InstallFolderDecision&) const = default;
};

// Self-install only where mirl owns its folder: the parent of the executable's "bin", marked,
// the user's and writable, and never a system folder under /usr.
InstallFolderDecision decideInstallFolder(const InstallFolderFacts& facts);

// The facts of `executable` as the file system tells them for the user `uid`.
InstallFolderFacts installFolderFacts(const std::filesystem::path& executable, unsigned uid);

}  // namespace mirl
