/*
 * Lets concurrent saves share one session file while only the newest reserved state may replace
 * it. A save takes a number from nextRevision() and hands it to write(), which compares it with
 * the newest one while holding the commit lock. Once refuseWrites() has stored a reason, that
 * check throws instead.
 */
#include "core/session/SessionWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/AtomicFile.h"

namespace mirl {

std::int64_t SessionWriter::nextRevision() {
    std::lock_guard guard(lock_);
    return ++revision_;
}

std::int64_t SessionWriter::currentRevision() {
    std::lock_guard guard(lock_);
    return revision_;
}

bool SessionWriter::write(std::string_view bytes, const std::filesystem::path& destination, std::int64_t revision) {
    return write(std::vector<std::string_view>{bytes}, destination, revision);
}

bool SessionWriter::write(const std::vector<std::string_view>& parts, const std::filesystem::path& destination,
                          std::int64_t revision) {
    if (beforeCommitLock) beforeCommitLock(revision);
    std::lock_guard commit(commitLock_);
    std::int64_t current;
    std::optional<std::string> refusal;
    {
        std::lock_guard guard(lock_);
        current = revision_;
        refusal = refusal_;
    }
    if (refusal) throw FileError(*refusal, EPERM);
    // With revisions 4 and 5 reserved, the write of 4 returns false here even if it gets the
    // commit lock first.
    if (revision != current) return false;
    if (afterRevisionCheck) afterRevisionCheck(revision);
    // The temporary file is created 0600, so the session never exists with wider permissions.
    writeFileAtomically(destination, parts, 0600);
    if (::chmod(destination.c_str(), 0600) != 0) {
        // Building the message may change errno, so it is read before.
        int code = errno;
        throw FileError("couldn’t set the permissions of “" + destination.string() + "”: " + std::strerror(code),
                        code);
    }
    return true;
}

void SessionWriter::refuseWrites(std::string reason) {
    std::lock_guard guard(lock_);
    refusal_ = std::move(reason);
}

}  // namespace mirl
