#pragma once

#include <filesystem>
#include <set>

#include "core/base/Uuid.h"

namespace mirl {

// The journal of profile deletions whose data is not fully erased yet: a JSON array of profile
// ids in "pending-profile-deletions.json". An id is written before a deletion changes anything
// and leaves only once the profile's data is gone, so an interrupted erase is finished later.
std::filesystem::path pendingProfileDeletionsFile(const std::filesystem::path& directory);

// Throws FileError when the file cannot be read and JsonError when it is not such an array.
std::set<Uuid> readPendingProfileDeletions(const std::filesystem::path& file);

// Writes the set atomically, readable by its owner only; an empty set is written as "[]".
void writePendingProfileDeletions(const std::filesystem::path& file, const std::set<Uuid>& ids);

}  // namespace mirl
