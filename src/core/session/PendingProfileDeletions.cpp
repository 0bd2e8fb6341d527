/*
 * Keeps the set of ids as one JSON document that is replaced whole, so adding or dropping an id
 * means reading the set, changing it and writing it back.
 */
#include "core/session/PendingProfileDeletions.h"

#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"

namespace mirl {

std::filesystem::path pendingProfileDeletionsFile(const std::filesystem::path& directory) {
    return directory / "pending-profile-deletions.json";
}

std::set<Uuid> readPendingProfileDeletions(const std::filesystem::path& file) {
    auto ids = decodeDocument<std::vector<Uuid>>(readFile(file));
    // An id listed twice in the array comes back once.
    return {ids.begin(), ids.end()};
}

void writePendingProfileDeletions(const std::filesystem::path& file, const std::set<Uuid>& ids) {
    writeFileAtomically(file, encodeDocument(std::vector<Uuid>(ids.begin(), ids.end())), 0600);
}

}  // namespace mirl
