/*
 * Replaces an installed folder with a newly unpacked copy, or passes the archive to a callback
 * when a package manager owns the program. An install builds the new copy under a temporary name,
 * exchanges the two names, and deletes what the temporary name then holds. Restarting takes two
 * steps: the installer only records the program's path, and relaunchInto executes it later in
 * place of the running process.
 */
#include "core/updates/FolderUpdateInstaller.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/updates/UpdateArchive.h"

namespace mirl {

FolderUpdateInstaller::FolderUpdateInstaller(InstallFolderDecision decision,
                                             std::function<void(const std::filesystem::path&)> openPackage)
    : decision_(std::move(decision)), openPackage_(std::move(openPackage)) {}

void FolderUpdateInstaller::install(const std::filesystem::path& archive, const UpdateItem& item) {
    if (decision_.mode == UpdateInstallMode::packageManager) {
        if (openPackage_) openPackage_(archive);
        return;
    }
    const std::filesystem::path folder = *decision_.folder;
    // A sibling of the installed folder is normally on the same file system, which a rename needs.
    // mkdtemp writes the final name into this string, so it must be a modifiable copy.
    std::string pattern = (folder.parent_path() / ".mirl-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw UpdateInstallError("the update couldn’t be unpacked: the folder isn’t writable");
    const std::filesystem::path staging = pattern;
    std::error_code ignored;
    try {
        unpackUpdateArchive(archive, staging, item.version.value_or(""));
        if (!std::filesystem::exists(staging / updateInstallMarker))
            std::ofstream(staging / updateInstallMarker);
        // The new copy takes the installed folder's mode, not the private one it was made with.
        struct stat installed {};
        if (::stat(folder.c_str(), &installed) != 0 ||
            ::chmod(staging.c_str(), installed.st_mode & 07777) != 0)
            throw UpdateInstallError("the update couldn’t replace the installed copy");
        // Both folders swap places at once: the old copy ends up under the staging name.
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
            throw UpdateInstallError("the update couldn’t replace the installed copy");
    } catch (...) {
        // No exchange has happened on this path, so the staging name still holds the new copy and
        // the installed one is not touched.
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
    // A failed deletion is ignored, because the update is already in place and only the old copy
    // would be left over.
    std::filesystem::remove_all(staging, ignored);
}

void FolderUpdateInstaller::relaunchAfterExit() {
    if (decision_.folder) relaunch_ = *decision_.folder / "bin" / "mirl";
}

void relaunchInto(const std::filesystem::path& program, char** argv) { ::execv(program.c_str(), argv); }

}  // namespace mirl
