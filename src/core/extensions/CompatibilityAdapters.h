#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/extensions/PackageRewriting.h"

namespace mirl {

// Patches for store extensions that lean on Chrome behaviour the engine's runtime lacks. Each
// checks that its extension's files still hold the exact code it was written for, rewrites that
// code from `source` into `target`, leaves its marker there last and answers its note; a package
// of another shape fails with a PackageError naming the part that needs a new adapter.
std::string applySponsorBlockAdapter(const std::filesystem::path& target,
                                     const std::filesystem::path& source);
std::string applyVimiumAdapter(const std::filesystem::path& target, const std::filesystem::path& source);
std::string applyShazamAdapter(const std::filesystem::path& target, const std::filesystem::path& source);
std::string applyTampermonkeyAdapter(const std::filesystem::path& target,
                                     const std::filesystem::path& source);
std::string applyReturnYouTubeDislikeAdapter(const std::filesystem::path& target,
                                             const std::filesystem::path& source);

// The adapters above with their store identifiers and markers.
std::vector<CompatibilityAdapter> packageAdapters();

}  // namespace mirl
