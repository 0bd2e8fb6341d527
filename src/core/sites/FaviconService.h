#pragma once

#include <filesystem>

#include "core/base/Uuid.h"

namespace mirl {

// Favicon lookup and the on-disk favicon cache. Deliberately minimal until the favicon task
// lands: it knows its folder and forgets private profiles, and finds no icons yet.
class FaviconService {
public:
    explicit FaviconService(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }
    // Drops what is kept in memory for a private profile.
    void forgetPrivateProfile(const Uuid& profileID);

private:
    std::filesystem::path folder_;
};

}  // namespace mirl
