#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace mirl {

constexpr std::size_t maximumExtensionItems = 20'000;
constexpr std::uintmax_t maximumExtensionSize = 1'000'000'000;
constexpr std::uintmax_t maximumManifestSize = 1'000'000;

// The folders of the system's read-only files, which a link inside an extension folder may lead
// to (Debian's packaged extensions link their fonts and libraries there).
inline const std::filesystem::path systemSharedFiles = "/usr/share";

// The file a link inside an extension folder (`root`, resolved) stands for: a regular file inside
// the folder or under `shared`. Throws PackageError naming the link for one that leads elsewhere,
// to a folder or nowhere.
std::filesystem::path followedExtensionLink(const std::filesystem::path& root,
                                            const std::filesystem::path& link,
                                            const std::filesystem::path& shared = systemSharedFiles);

// Accepts only a folder (or a link to one, which is resolved) with a small "manifest.json", no
// special files, links only as `followedExtensionLink` allows them, and within the item and size
// limits; throws PackageError or FileAccessError with the reason. Gives the resolved folder.
std::filesystem::path validateExtensionFolder(const std::filesystem::path& folder,
                                              const std::filesystem::path& shared = systemSharedFiles);

}  // namespace mirl
