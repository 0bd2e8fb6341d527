/*
 * Builds the on-disk copies of an extension and the record that describes a new installation.
 * storeExtensionCopies makes the record folder and calls copyExtensionFolder twice, which walks
 * the source through copyTree and copyFile. One CopyBudget runs through a whole walk, so items and
 * bytes are counted over the tree and not per folder. Errors travel as exceptions, and the two
 * outer functions catch them just to delete what was half written and rethrow. newInstalledRecord
 * touches no files and works from the manifest.
 */
#include "core/extensions/ExtensionStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionFolderCheck.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/FileAccessError.h"
#include "core/extensions/PackageError.h"

namespace mirl {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWith(const fs::path& path, int code) {
    throw FileAccessError(path, std::error_code(code, std::generic_category()));
}

struct CopyBudget {
    std::size_t items = 0;
    std::uintmax_t bytes = 0;
};

void copyFile(const fs::path& from, const fs::path& to, CopyBudget& budget) {
    // O_NOFOLLOW makes a link fail with ELOOP, which is reported as EACCES. O_NONBLOCK keeps the
    // open from waiting on a pipe that has no writer; fstat then judges the file actually opened,
    // whatever the path names by then.
    int source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) {
        if (errno == ELOOP) failWith(from, EACCES);
        failWith(from, errno);
    }
    struct stat info;
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
    }
    // O_EXCL refuses a name that already exists. errno is saved before the close below, which may
    // overwrite it.
    int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) {
        int code = errno;
        ::close(source);
        failWith(to, code);
    }
    char buffer[65536];
    int failure = 0;
    bool tooLarge = false;
    while (true) {
        ssize_t read = ::read(source, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) failure = errno;
        if (read <= 0) break;
        // budget.bytes never passes the limit, so the subtraction can't wrap. With 100 bytes left,
        // a read of 100 is taken and one of 101 stops the copy. Counting what is read also covers
        // a file that grows meanwhile.
        if (static_cast<std::uintmax_t>(read) > maximumExtensionSize - budget.bytes) {
            tooLarge = true;
            break;
        }
        budget.bytes += static_cast<std::uintmax_t>(read);
        // write may take part of the buffer, so the loop goes on from `done`. A write of 0 becomes
        // EIO, or the loop would never end.
        for (ssize_t done = 0; done < read && !failure;) {
            ssize_t written = ::write(target, buffer + done, static_cast<std::size_t>(read - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0)
                failure = written < 0 ? errno : EIO;
            else
                done += written;
        }
        if (failure) break;
    }
    ::fchmod(target, 0600);
    ::close(source);
    // A failed write may show up as late as close, so its result counts unless an earlier failure
    // is known.
    if (::close(target) != 0 && !failure) failure = errno;
    if (tooLarge) throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
    if (failure) failWith(to, failure);
}

// Copies the folder `from` of the extension folder `root`; a link is copied as the file or the
// folder it may lead to. `walking` holds the folders being copied, `from`'s among them.
void copyTree(const fs::path& root, const fs::path& from, const fs::path& to, CopyBudget& budget,
              std::vector<fs::path>& walking) {
    // The umask can narrow the mode given to mkdir, so chmod sets it again.
    if (::mkdir(to.c_str(), 0700) != 0) failWith(to, errno);
    ::chmod(to.c_str(), 0700);
    // Must happen before the entries are visited, because a link found among them is resolved
    // against this list.
    walking.push_back(from);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(from, error)) {
        auto status = entry.symlink_status(error);
        if (error) throw FileAccessError(entry.path(), error);
        // Folders and links count as items too, and a tree with exactly the maximum still passes.
        if (++budget.items > maximumExtensionItems) throw PackageError("Too many extension files.");
        auto target = to / entry.path().filename();
        if (fs::is_symlink(status)) {
            auto linked = followedExtensionLink(root, entry.path(), walking);
            if (fs::is_directory(linked))
                copyTree(root, linked, target, budget, walking);
            else
                copyFile(linked, target, budget);
        } else if (fs::is_directory(status)) {
            copyTree(root, entry.path(), target, budget, walking);
        } else {
            copyFile(entry.path(), target, budget);
        }
    }
    // A folder that can't be opened gives an iterator already at its end: the loop runs zero times
    // and the error shows up here.
    if (error) throw FileAccessError(from, error);
    walking.pop_back();
}

}  // namespace

fs::path ExtensionStorage::profileFolder(const Uuid& profileID) const {
    return dataFolder / "Extensions" / profileID.toString();
}

fs::path ExtensionStorage::recordFolder(const Uuid& profileID, const Uuid& recordID) const {
    return profileFolder(profileID) / recordID.toString();
}

void copyExtensionFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // Asked before canonical, which would resolve the link and hide it.
    if (fs::symlink_status(from, error).type() == fs::file_type::symlink) failWith(from, EACCES);
    auto root = fs::canonical(from, error);
    if (error) throw FileAccessError(from, error);
    CopyBudget budget;
    try {
        std::vector<fs::path> walking;
        copyTree(root, root, to, budget, walking);
    } catch (...) {
        // The overload with an error code doesn't throw, so a failed cleanup can't replace the
        // first error.
        fs::remove_all(to, error);
        throw;
    }
}

void storeExtensionCopies(const fs::path& recordFolder, const fs::path& folder,
                          const std::optional<std::string>& package) {
    // On the main thread only at install: the rewriting and the load go on with the copies.
    fs::create_directories(recordFolder.parent_path());
    // Stands before the try: when the record folder already exists, this throws without removing
    // it.
    if (::mkdir(recordFolder.c_str(), 0700) != 0) failWith(recordFolder, errno);
    try {
        copyExtensionFolder(folder, recordFolder / "original");
        if (package) writeFileAtomically(recordFolder / "original.crx", *package, 0600);
        copyExtensionFolder(folder, recordFolder / "runtime");
    } catch (...) {
        std::error_code error;
        fs::remove_all(recordFolder, error);
        throw;
    }
}

InstalledExtension newInstalledRecord(const ExtensionManifest& manifest,
                                      const std::optional<std::string>& storeID, bool isTheme) {
    InstalledExtension record;
    record.name = manifest.displayName.value_or("extension");
    if (!manifest.version || record.name.empty() || manifest.version->empty())
        throw PackageError("The extension manifest needs a name and version.");
    record.enabled = false;
    record.version = manifest.version;
    record.permissions = manifest.requestedPermissions;
    // unique drops equal neighbours, hence the sort: "tabs", "storage", "tabs" becomes "storage",
    // "tabs", "tabs" and then "storage", "tabs".
    std::sort(record.permissions.begin(), record.permissions.end());
    record.permissions.erase(std::unique(record.permissions.begin(), record.permissions.end()),
                             record.permissions.end());
    if (!isTheme) {
        record.hosts = manifest.requestedPermissionMatchPatterns;
        std::sort(record.hosts.begin(), record.hosts.end());
    }
    record.storeID = storeID;
    record.diagnostics = isTheme ? std::vector<std::string>{} : manifest.errors;
    record.status = ExtensionStatus::compatibilityPending;
    return record;
}

}  // namespace mirl
