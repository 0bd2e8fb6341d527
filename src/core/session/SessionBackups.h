#pragma once

#include <filesystem>

#include "core/base/Uuid.h"

namespace mirl {

// Takes a deleted profile out of the session backups of the data folder (the files beginning
// "session-v1-backup-" or "session-unreadable-"): a backup left with no profile is deleted,
// any other is rewritten without it (0600). Backups that are not regular files, cannot be
// decoded or do not hold the profile are left as they are. Throws FileError when the folder
// cannot be listed or a backup cannot be rewritten or deleted.
void removeProfileFromSessionBackups(const std::filesystem::path& directory, const Uuid& profileID);

}  // namespace mirl
