/*
 * Decides whether the running copy may replace its own folder. installFolderFacts asks the file
 * system, and decideInstallFolder judges those facts without touching the disk.
 */
#include "core/updates/UpdateInstallFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace mirl {

namespace {

bool underUsr(const std::filesystem::path& path) {
    // Compares whole path components, so "/usr/local" matches and "/usrdata" does not.
    auto part = path.begin();
    if (part == path.end() || *part != "/") return false;
    ++part;
    return part != path.end() && *part == "usr";
}

}  // namespace

InstallFolderDecision decideInstallFolder(const InstallFolderFacts& facts) {
    const auto& executable = facts.executable;
    // Normalised first, so that "/opt/../usr/bin/mirl" is still seen as lying under /usr.
    if (!executable.is_absolute() || underUsr(executable.lexically_normal())) return {};
    if (!facts.inBinFolder || !facts.hasMarker || !facts.ownedByUser || !facts.writable) return {};
    // "/opt/mirl/bin/mirl" gives "/opt/mirl".
    return {UpdateInstallMode::selfInstall, executable.parent_path().parent_path()};
}

InstallFolderFacts installFolderFacts(const std::filesystem::path& executable, unsigned uid) {
    InstallFolderFacts facts;
    std::error_code error;
    // Follows links, so a copy started through a link is judged by where its file lies. If that
    // fails, the path is taken as given.
    auto resolved = std::filesystem::canonical(executable, error);
    facts.executable = error ? executable : resolved;
    facts.inBinFolder = facts.executable.parent_path().filename() == "bin";
    auto folder = facts.executable.parent_path().parent_path();
    struct stat marker {};
    // lstat doesn't follow a link, so a link bearing the marker's name doesn't count.
    facts.hasMarker =
        ::lstat((folder / updateInstallMarker).c_str(), &marker) == 0 && S_ISREG(marker.st_mode);
    struct stat info {};
    facts.ownedByUser = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
    facts.writable = ::access(folder.c_str(), W_OK) == 0 && ::access(folder.parent_path().c_str(), W_OK) == 0;
    return facts;
}

}  // namespace mirl
