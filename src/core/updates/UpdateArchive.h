#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mirl {

// An update that can't be put in place; the message says why, for the user.
class UpdateInstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ArchiveEntryKind { file, directory, symbolicLink, hardLink, other };

struct ArchiveEntry {
    std::string name;
    ArchiveEntryKind kind = ArchiveEntryKind::file;
    // A link's target, as stored.
    std::string linkTarget;
};

// Why an entry may not be unpacked (an absolute or empty name, a ".." part, a link leading out
// of the archive's folder, a device or other special file); none when it may.
std::optional<std::string> refusedArchiveEntry(const ArchiveEntry& entry);

// Unpacks the tar archive `archive` (compressed or not) into the empty folder `destination`,
// refusing the whole archive at the first refused entry, then checks that it holds "bin/mirl"
// and a version file naming `offeredVersion`. Throws UpdateInstallError; on failure what was
// unpacked stays for the caller to remove.
void unpackUpdateArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                         std::string_view offeredVersion);

}  // namespace mirl
