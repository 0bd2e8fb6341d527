#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mirl {

// What the availability check of a saved download looks at: its file.
struct DownloadAvailabilityRequest {
    std::filesystem::path destination;
    bool folderBookmark = false;
    bool operator==(const DownloadAvailabilityRequest&) const = default;
};

struct DownloadAvailabilityResult {
    std::filesystem::path file;
    bool missing = false;
    // The file's size when it could be read.
    std::optional<std::int64_t> bytes;
    bool operator==(const DownloadAvailabilityResult&) const = default;
};

// Whether the saved file is still there, off the main thread: gone (or a path that no longer
// leads to a file) and anything inside a Trash read as missing; a present file reports its
// size. None on an unexpected error, which leaves the item as it is. `homeTrash` is the
// user's Trash folder ($XDG_DATA_HOME/Trash).
std::optional<DownloadAvailabilityResult> checkDownloadAvailability(const DownloadAvailabilityRequest& request,
                                                                    const std::filesystem::path& homeTrash);

// The path lies in the files of a freedesktop Trash: the user's, or one at the top of the
// file system that holds it (".Trash-<uid>/files" or ".Trash/<uid>/files").
bool isInTrash(const std::filesystem::path& path, const std::filesystem::path& homeTrash);

}  // namespace mirl
