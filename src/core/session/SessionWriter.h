#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// Makes sure the newest requested session state wins: every save reserves a revision when it
// captures its state, and a write whose revision has been overtaken is dropped instead of
// overwriting newer data. Writes are atomic and leave the file readable by its owner only.
class SessionWriter {
public:
    // Reserves the next revision; called on the main thread right after capturing a snapshot.
    std::int64_t nextRevision();
    // The newest reserved revision.
    std::int64_t currentRevision();

    // Writes the encoded document unless a newer revision was reserved meanwhile. Returns
    // false when skipped as stale (nothing on disk changes); throws FileError on failure.
    bool write(std::string_view bytes, const std::filesystem::path& destination, std::int64_t revision);
    // The same for a document in pieces, written one after the other.
    bool write(const std::vector<std::string_view>& parts, const std::filesystem::path& destination,
               std::int64_t revision);

    // From now on every write throws FileError with `reason` and leaves the file alone: the
    // file on disk holds data this run could not read, and is the only copy of it.
    void refuseWrites(std::string reason);

    // Test seams, run inside write() with the write's revision: before it waits for the commit
    // lock, and right after a revision check that lets it through (the commit lock held).
    std::function<void(std::int64_t revision)> beforeCommitLock;
    std::function<void(std::int64_t revision)> afterRevisionCheck;

private:
    // Lock order: commitLock_, then lock_. nextRevision() takes only lock_, so a reservation
    // never waits for a write in progress.
    std::mutex lock_;
    std::mutex commitLock_;
    std::int64_t revision_ = 0;
    std::optional<std::string> refusal_;
};

}  // namespace mirl
