#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/base/Lifetime.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace mirl {

class BackgroundQueue;
class MainQueue;

// A decoded background picture, oriented and at most 4096 pixels on its longer side.
struct StartBackgroundPicture {
    GObjectRef<GdkPixbuf> pixbuf;
    int width = 0;
    int height = 0;
    // Bytes of the bitmap: what it costs the cache.
    std::size_t cost = 0;
};

inline constexpr std::uintmax_t startBackgroundFileLimit = 20000000;
inline constexpr int startBackgroundSideLimit = 16384;
inline constexpr std::uint64_t startBackgroundPixelLimit = 67108864;
inline constexpr int startBackgroundDecodedSide = 4096;

// Whether a picture's declared size may be decoded: at most 16,384 pixels a side and
// 67,108,864 pixels, so a small file cannot make us allocate a giant bitmap.
bool acceptableStartBackgroundSize(int width, int height);
// The size a picture is decoded at: scaled down to 4096 on its longer side, never up.
std::pair<int, int> startBackgroundDecodedSize(int width, int height);
// Reads at most the limit; none for a missing, empty, unreadable or larger file.
std::optional<std::string> readStartBackgroundFile(const std::filesystem::path& path);
// Decodes picture data with its size checked before any pixel is decoded, scaled while
// loading and turned by its EXIF orientation; none when it is not a picture or too large.
std::optional<StartBackgroundPicture> prepareStartBackground(std::string_view data);

// The pictures of every start page: at most 3 decoded pictures and 64,000,000 bytes of bitmap,
// kept in memory only. A file is decoded once however many pages ask for it meanwhile.
class StartBackgroundCache {
public:
    using Callback = std::function<void(std::shared_ptr<const StartBackgroundPicture>)>;

    StartBackgroundCache(MainQueue& mainQueue, BackgroundQueue& background);
    ~StartBackgroundCache();

    static constexpr std::size_t entryLimit = 3;
    static constexpr std::size_t costLimit = 64000000;

    // Answers on the main thread: at once from the cache, else after the file's one preparation.
    void request(const std::filesystem::path& path, Callback callback);
    std::size_t preparations() const { return preparations_; }
    bool cached(const std::filesystem::path& path) const;

private:
    void finish(const std::filesystem::path& path, std::optional<StartBackgroundPicture> prepared);

    MainQueue& mainQueue_;
    BackgroundQueue& background_;
    std::list<std::pair<std::filesystem::path, std::shared_ptr<const StartBackgroundPicture>>> entries_;
    std::map<std::filesystem::path, std::vector<Callback>> pending_;
    std::size_t preparations_ = 0;
    Lifetime<StartBackgroundCache> lifetime_{this};
};

// One page's picture: a new background empties it at once, and a late answer for an earlier
// background is dropped.
class StartBackgroundLoader {
public:
    explicit StartBackgroundLoader(StartBackgroundCache& cache) : cache_(cache) {}

    void load(const std::optional<std::filesystem::path>& path, std::function<void()> changed);
    const std::shared_ptr<const StartBackgroundPicture>& picture() const { return picture_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }

private:
    StartBackgroundCache& cache_;
    std::optional<std::filesystem::path> path_;
    std::shared_ptr<const StartBackgroundPicture> picture_;
    std::uint64_t generation_ = 0;
    Lifetime<StartBackgroundLoader> lifetime_{this};
};

// A picture the user chose could not be imported; the message is the window's error text.
class StartBackgroundImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies a chosen picture into "<data>/Backgrounds" (0700) as "<UUID>.<extension>" (0600,
// written atomically) after checking that it is a picture of acceptable size; returns the name.
std::string importStartBackground(const std::filesystem::path& source,
                                  const std::filesystem::path& dataDirectory);

}  // namespace mirl
