#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <functional>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace mirl {

// A failed file operation; the message says what failed and why ("No space left on device").
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Writes `bytes` to a temporary file in the destination's folder, created with `mode` from the
// start, flushes it, renames it over the destination and flushes the folder: a reader sees the
// old file or the whole new one, even after a power cut, and the contents are never readable
// with wider permissions. A destination that is a symbolic link is written through: its target
// gets the new contents and the link stays. Throws FileError; on a failure before the rename
// the destination is untouched and the temporary file is removed. With `largestWrite`, the bytes
// go to the file in writes of at most that many: the system caches a file in blocks no larger
// than the writes that made it, and a process that maps the file holds each block it touches
// whole.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, mode_t mode = 0600,
                         std::size_t largestWrite = 0);
// The same for a file whose contents are `parts`, one after the other, never joined in memory.
void writeFileAtomically(const std::filesystem::path& destination, const std::vector<std::string_view>& parts,
                         mode_t mode = 0600);

// Removes what writeFileAtomically left in `folder` when the program stopped in the middle of a
// write: temporary files of JSON files (".<name>.json.XXXXXX") last changed more than `age` ago
// (a younger one may belong to a write in progress of another launch). Returns how many went;
// never throws, as a leftover costs only space.
std::size_t removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age);
// The age used at start-up: any write takes far less.
inline constexpr std::chrono::minutes staleTemporaryAge{10};
// The same for the temporary files (".<name>.XXXXXX") of the files whose names `ours` accepts,
// for a folder whose files are not JSON.
std::size_t removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age,
                                   const std::function<bool(std::string_view name)>& ours);

// Reads a whole file; throws FileError (code ENOENT when it does not exist).
std::string readFile(const std::filesystem::path& path);

// A whole file's bytes, read once: a large regular file is mapped rather than copied into
// memory of its own. Only for files that are replaced whole (written aside and renamed over,
// as writeFileAtomically does), never cut short in place while they are read. Throws
// FileError as readFile does.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    std::string_view text() const { return text_; }

private:
    std::string read_;
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::string_view text_;
};

// Creates the folder and its parents; the folder itself gets `mode` even when it existed.
void makeDirectory(const std::filesystem::path& path, mode_t mode = 0700);

// Copies a file that cannot be read aside as `prefix` + a new UUID + `suffix` in the same folder
// and returns the copy's path.
std::filesystem::path setAside(const std::filesystem::path& path, std::string_view prefix, std::string_view suffix);

// Renames such a file to `prefix` + a new UUID + `suffix` in the same folder, which works even
// when it can't be read, and sets it aside once instead of at every launch. Returns the new path.
std::filesystem::path moveAside(const std::filesystem::path& path, std::string_view prefix, std::string_view suffix);

// What the user is told of a file that couldn't be decoded and was set aside, in one form for
// every such file: `what` "couldn’t be read. A backup was retained: " `kept` ". " `reason`.
std::string unreadableFileText(std::string_view what, std::string_view kept, std::string_view reason);

}  // namespace mirl
