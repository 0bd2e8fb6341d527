#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace mirl {

constexpr std::size_t maximumExtensionItems = 20'000;
constexpr std::uintmax_t maximumExtensionSize = 1'000'000'000;
constexpr std::uintmax_t maximumManifestSize = 1'000'000;

// Accepts only a plain folder with a small "manifest.json", no links, no special files and
// within the item and size limits; throws PackageError or FileAccessError with the reason.
void validateExtensionFolder(const std::filesystem::path& folder);

}  // namespace mirl
