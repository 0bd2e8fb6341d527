/*
 * Takes one profile out of the session copies in a folder: matching paths are gathered first, then
 * each copy is decoded, stripped of the profile and rewritten, or deleted when no other profile
 * remains in it. A failure to list, inspect, delete or write throws and ends the pass; copies
 * already handled no longer hold the profile, so a repeated call goes on with the rest.
 */
#include "core/session/SessionBackups.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/SessionLoad.h"

namespace mirl {

namespace {

bool isSessionBackup(const std::string& name) {
    return name.rfind("session-v1-backup-", 0) == 0 || name.rfind("session-unreadable-", 0) == 0;
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path,
                       const std::error_code& error) {
    throw FileError("couldn’t " + what + " “" + path.string() + "”: " + error.message(), error.value());
}

std::optional<BrowserSnapshot> readBackup(const std::filesystem::path& file) {
    try {
        return decodeSnapshot(readFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void removeProfileFromSessionBackups(const std::filesystem::path& directory, const Uuid& profileID) {
    std::error_code error;
    std::vector<std::filesystem::path> backups;
    // Gathered before anything is changed, since a directory iterator may or may not show entries
    // added or removed while it runs.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error))
        if (isSessionBackup(it->path().filename().string())) backups.push_back(it->path());
    if (error) fail("list the folder", directory, error);

    for (const auto& file : backups) {
        auto status = std::filesystem::symlink_status(file, error);
        if (error) fail("read the attributes of", file, error);
        // The status is the link's own, so a symbolic link is passed over, not followed.
        if (status.type() != std::filesystem::file_type::regular) continue;

        auto snapshot = readBackup(file);
        if (!snapshot) continue;
        auto& profiles = snapshot->profiles;
        auto isDeleted = [&](const Profile& p) { return p.id == profileID; };
        if (std::none_of(profiles.begin(), profiles.end(), isDeleted)) continue;
        std::erase_if(profiles, isDeleted);

        if (profiles.empty()) {
            // A file already gone gives false without an error and counts as deleted.
            if (!std::filesystem::remove(file, error) && error) fail("delete", file, error);
            continue;
        }
        // The list isn't empty here, so front() is valid: with A and B, deleting a selected A
        // selects B.
        if (snapshot->selectedProfile == profileID) snapshot->selectedProfile = profiles.front().id;
        if (snapshot->windows) removeProfileFromSavedWindows(*snapshot->windows, profileID);
        writeFileAtomically(file, encodeSnapshot(*snapshot), 0600);
    }
}

}  // namespace mirl
