#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The profile folders a Firefox "profiles.ini" names, in file order and each once: a
// [Profile…] section's Path, inside `base` unless IsRelative=0. A relative path that would
// leave `base` is passed over.
std::vector<std::filesystem::path> firefoxProfileFolders(std::string_view ini,
                                                         const std::filesystem::path& base);

// Those folders with the names Firefox shows for them (the sections' Name; empty when none).
struct FirefoxProfile {
    std::filesystem::path folder;
    std::string name;
};
std::vector<FirefoxProfile> firefoxProfiles(std::string_view ini, const std::filesystem::path& base);

}  // namespace mirl
