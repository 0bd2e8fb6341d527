#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mirl {

constexpr std::size_t maximumExtensionItems = 20'000;
constexpr std::uintmax_t maximumExtensionSize = 1'000'000'000;
constexpr std::uintmax_t maximumManifestSize = 1'000'000;

// The folders of the system's read-only files, which a link inside an extension folder may lead
// to (Debian's packaged extensions link their fonts and libraries there).
inline const std::filesystem::path systemSharedFiles = "/usr/share";

// What a link inside an extension folder (`root`, resolved) stands for: a regular file or a folder
// inside the folder or under `shared`, resolved. `walking` holds the folders, resolved, that the walk
// reaching the link is inside of (the root among them): a link back to one of them or to a folder
// holding one would never end. Throws PackageError naming the link for one that leads elsewhere,
// to nothing, to a special file or back into the walk.
std::filesystem::path followedExtensionLink(const std::filesystem::path& root,
                                            const std::filesystem::path& link,
                                            const std::vector<std::filesystem::path>& walking = {},
                                            const std::filesystem::path& shared = systemSharedFiles);

// Accepts only a folder (or a link to one, which is resolved) with a small "manifest.json", no
// special files, links only as `followedExtensionLink` allows them (a linked folder is checked as
// if it were there), and within the item and size limits; throws PackageError or FileAccessError with the
// reason. Gives the resolved folder.
std::filesystem::path validateExtensionFolder(const std::filesystem::path& folder,
                                              const std::filesystem::path& shared = systemSharedFiles);

}  // namespace mirl
