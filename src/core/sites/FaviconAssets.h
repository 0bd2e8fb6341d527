#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/MainQueue.h"
#include "core/base/SerialQueue.h"
#include "core/sites/IconImage.h"

namespace mirl {

// The favicons of regular profiles on disk: one file per site in the "Favicons" folder, named by
// the SHA-256 of the site key. Files are read back with a size check and an optional age limit,
// written atomically (mode 0600, folder 0700), and the folder is kept to 512 files and
// 32,000,000 bytes by a prune half a second after a write. Loading, decoding, writing and
// pruning run one at a time on a worker; completions run on the main queue, never after the
// store is gone. A missing, unreadable, corrupt, empty, oversized or stale file loads as
// nothing and is replaced by the next write.
class FaviconAssets {
public:
    static constexpr std::uintmax_t largestFileBytes = 1'000'000;
    static constexpr double ageLimit = 604'800;  // seconds: seven days
    static constexpr std::size_t largestFileCount = 512;
    static constexpr std::uintmax_t largestFolderBytes = 32'000'000;
    static constexpr std::chrono::milliseconds pruneDelay{500};

    using ImageCompletion = std::function<void(IconImageRef)>;

    // Creates nothing on disk.
    FaviconAssets(std::filesystem::path directory, BackgroundQueue& background, MainQueue& mainQueue,
                  const Clock& clock);
    ~FaviconAssets();
    FaviconAssets(const FaviconAssets&) = delete;
    FaviconAssets& operator=(const FaviconAssets&) = delete;

    const std::filesystem::path& directory() const;
    // The site's file: the folder plus the 64 lower-case hexadecimal digits of the SHA-256 of
    // the site key's UTF-8 bytes.
    std::filesystem::path iconFile(std::string_view siteKey) const;

    // The decoded image of a stored file, or none. Unless `ignoringAge`, a file modified seven
    // days ago or earlier gives none.
    void load(const std::filesystem::path& file, bool ignoringAge, ImageCompletion done);
    void decode(std::string bytes, ImageCompletion done);
    // Stores the bytes (more than 1,000,000 are not written; failures are ignored) and schedules
    // a prune unless one is scheduled; `done` runs when the write is over.
    void write(std::string bytes, const std::filesystem::path& file, std::function<void()> done = {});
    // Keeps the 512 newest files, and of those only as many, newest first, as stay within
    // 32,000,000 bytes in all.
    void prune();
    // Deletes the files modified at or after `since`, as clearing recent history does; `done`
    // runs when they are gone.
    void removeWrittenSince(Date since, std::function<void()> done);

private:
    struct State;
    SerialQueue worker_;
    std::shared_ptr<State> state_;
};

// The lower-case hexadecimal SHA-256 digest of the bytes.
std::string sha256Hex(std::string_view bytes);

}  // namespace mirl
