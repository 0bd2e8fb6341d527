/*
 * Reads and decodes background pictures away from the main queue, keeps recently used ones in
 * memory within a count and a cost limit, and imports new ones into a data folder. A loader asks
 * the cache for a path; the cache answers from its entries or starts one background job for that
 * path, whose result returns through the main queue to finish, which stores it and calls those
 * waiting. The job itself touches neither the entries nor the waiting lists. Importing runs the
 * same read and decode once before it saves anything.
 */
#include "core/start/StartBackgroundCache.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/GLibHandle.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"

namespace mirl {

namespace {

// Closes the descriptor on each way out of the function. It must not be copied, since both copies
// would close the same descriptor.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Carries the verdict out of the signal handler, which can't return one; prepareStartBackground
// stops feeding data once it is set.
struct LoaderState {
    bool refused = false;
};

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* state = static_cast<LoaderState*>(data);
    if (!acceptableStartBackgroundSize(width, height)) {
        state->refused = true;
        // A target of no size stops the decoder before it makes the picture: the PNG and JPEG
        // decoders make one of the declared size first and scale it after, so a 1 × 1 target
        // would still take gigabytes for a small file that declares a huge picture.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    auto [w, h] = startBackgroundDecodedSize(width, height);
    if (w != width || h != height) gdk_pixbuf_loader_set_size(loader, w, h);
}

}  // namespace

bool acceptableStartBackgroundSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (width > startBackgroundSideLimit || height > startBackgroundSideLimit) return false;
    // Multiplied in 64 bits, because a product such as 50,000 × 50,000 = 2,500,000,000 doesn't fit
    // a 32-bit int.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
           startBackgroundPixelLimit;
}

std::pair<int, int> startBackgroundDecodedSize(int width, int height) {
    const int longer = std::max(width, height);
    if (longer <= startBackgroundDecodedSide) return {width, height};
    // If the decoded side were 4,000, a picture of 8,000 × 3 would scale by 0.5 to 4,000 × 2:
    // adding 0.5 rounds to the nearest pixel, and the floor of 1 keeps a very thin side from
    // vanishing.
    const double scale = static_cast<double>(startBackgroundDecodedSide) / longer;
    return {std::max(1, static_cast<int>(width * scale + 0.5)),
            std::max(1, static_cast<int>(height * scale + 0.5))};
}

std::optional<std::string> readStartBackgroundFile(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe in the folder never makes us wait for a writer.
    OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    // Asked of the open descriptor, not the path, so the file measured is the file read even if
    // the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size <= 0 || static_cast<std::uintmax_t>(info.st_size) > startBackgroundFileLimit)
        return std::nullopt;
    // One byte more than the limit: if that byte gets filled, the file is too large, and no more
    // of it is read.
    std::string data(startBackgroundFileLimit + 1, '\0');
    std::size_t filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(file.fd, data.data() + filled, data.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // The file may have grown since it was measured.
    if (filled == 0 || filled > startBackgroundFileLimit) return std::nullopt;
    data.resize(filled);
    return data;
}

std::optional<StartBackgroundPicture> prepareStartBackground(std::string_view data) {
    if (data.empty() || data.size() > startBackgroundFileLimit) return std::nullopt;
    auto held = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GdkPixbufLoader* loader = held.get();
    LoaderState state;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &state);
    constexpr std::size_t chunk = 64 * 1024;
    bool failed = false;
    for (std::size_t offset = 0; offset < data.size() && !state.refused; offset += chunk) {
        const std::size_t length = std::min(chunk, data.size() - offset);
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data.data() + offset), length,
                                     nullptr)) {
            failed = true;
            break;
        }
    }
    // A loader has to be closed before its last reference goes, also after a refusal or a failed
    // write. The result counts too, since some errors show only at the end.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    std::optional<StartBackgroundPicture> result;
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!failed && closed && !state.refused && loaded) {
        // `loaded` still belongs to the loader, while this call returns a reference of our own,
        // which is adopted below. A quarter turn swaps the sides, so width and height are read
        // from the turned picture.
        GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(loaded);
        if (oriented) {
            StartBackgroundPicture picture;
            picture.pixbuf = GObjectRef<GdkPixbuf>::adopt(oriented);
            picture.width = gdk_pixbuf_get_width(oriented);
            picture.height = gdk_pixbuf_get_height(oriented);
            // The bytes the pixels take, including any padding at the end of a row.
            picture.cost = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(oriented)) *
                           static_cast<std::size_t>(picture.height);
            result = std::move(picture);
        }
    }
    return result;
}

StartBackgroundCache::StartBackgroundCache(MainQueue& mainQueue, BackgroundQueue& background)
    : mainQueue_(mainQueue), background_(background) {}

StartBackgroundCache::~StartBackgroundCache() = default;

// Unlike request, this doesn't count as a use: the order of the entries stays as it is.
bool StartBackgroundCache::cached(const std::filesystem::path& path) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry.first == path; });
}

void StartBackgroundCache::request(const std::filesystem::path& path, Callback callback) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == path) {
            entries_.splice(entries_.begin(), entries_, it);
            // On a hit the callback runs before request returns, so callers must have their own
            // state ready before they ask.
            callback(it->second);
            return;
        }
    auto& waiting = pending_[path];
    waiting.push_back(std::move(callback));
    // A job for this path is already under way and its finish will call this callback as well.
    if (waiting.size() > 1) return;
    ++preparations_;
    auto weak = lifetime_.weak();
    MainQueue* queue = &mainQueue_;
    // The job holds only a weak handle, because the cache may be gone before it ends; the handle
    // is resolved back on the main queue. The queue is held by plain pointer and must outlive the
    // job.
    background_.run([path, weak, queue] {
        std::optional<StartBackgroundPicture> prepared;
        if (auto data = readStartBackgroundFile(path)) prepared = prepareStartBackground(*data);
        queue->post([path, weak, prepared = std::move(prepared)]() mutable {
            if (auto* cache = Lifetime<StartBackgroundCache>::get(weak))
                cache->finish(path, std::move(prepared));
        });
    });
}

void StartBackgroundCache::finish(const std::filesystem::path& path,
                                  std::optional<StartBackgroundPicture> prepared) {
    // The list is taken out before any callback runs, so a callback that requests the same path
    // again doesn't add to the list being walked. A failed picture isn't stored: its waiters get
    // null and a later request reads the file anew.
    auto waiting = std::move(pending_[path]);
    pending_.erase(path);
    std::shared_ptr<const StartBackgroundPicture> picture;
    if (prepared) {
        picture = std::make_shared<const StartBackgroundPicture>(std::move(*prepared));
        entries_.emplace_front(path, picture);
        std::size_t total = 0;
        for (const auto& entry : entries_) total += entry.second->cost;
        // Drops the least recently used first but keeps the newest even when it alone exceeds the
        // limit. With a cost limit of 100 and costs 60, 30, 40 from newest to oldest, the total of
        // 130 falls to 90 by dropping the last. A dropped picture lives on while someone still
        // holds it.
        while (entries_.size() > 1 && (entries_.size() > entryLimit || total > costLimit)) {
            total -= entries_.back().second->cost;
            entries_.pop_back();
        }
    }
    for (auto& callback : waiting) callback(picture);
}

void StartBackgroundLoader::load(const std::optional<std::filesystem::path>& path,
                                 std::function<void()> changed) {
    // The same path is asked for again while it has no picture, so a failed load can be retried.
    if (path == path_ && (picture_ || !path)) return;
    path_ = path;
    picture_.reset();
    // Raised before the request, which may answer at once, and also when the path is cleared, so
    // an answer for the former path is ignored.
    const auto generation = ++generation_;
    if (!path) return;
    cache_.request(*path, lifetime_.guard([generation, changed = std::move(changed)](
                                              StartBackgroundLoader& loader,
                                              std::shared_ptr<const StartBackgroundPicture> picture) {
        if (generation != loader.generation_) return;
        loader.picture_ = std::move(picture);
        if (changed) changed();
    }));
}

std::string importStartBackground(const std::filesystem::path& source,
                                  const std::filesystem::path& dataDirectory) {
    const std::string shown = source.filename().string();
    std::error_code error;
    const auto size = std::filesystem::file_size(source, error);
    if (!error && size > startBackgroundFileLimit)
        throw StartBackgroundImportError("the file “" + shown +
                                         "” couldn’t be opened because it is too large.");
    auto data = readStartBackgroundFile(source);
    if (!data) {
        if (!error && size > 0)
            throw StartBackgroundImportError("the file “" + shown +
                                             "” couldn’t be opened because it is too large.");
        throw StartBackgroundImportError("the file “" + shown + "” couldn’t be opened.");
    }
    int width = 0, height = 0;
    {
        auto held = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
        GdkPixbufLoader* loader = held.get();
        struct Size {
            int width = 0, height = 0;
        } declared;
        g_signal_connect(loader, "size-prepared",
                         G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer d) {
                             auto* s = static_cast<Size*>(d);
                             s->width = w;
                             s->height = h;
                             gdk_pixbuf_loader_set_size(l, 0, 0);
                         }),
                         &declared);
        // The header is enough to learn the declared size; nothing large is decoded here.
        const std::size_t head = std::min<std::size_t>(data->size(), 256 * 1024);
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data->data()), head, nullptr);
        // Errors are ignored here: with a zero target size and perhaps only the first 256 KiB fed,
        // failure is expected, and only the declared size matters.
        gdk_pixbuf_loader_close(loader, nullptr);
        width = declared.width;
        height = declared.height;
    }
    // Sides of zero mean the size wasn't learned from that first part; the full decode below then
    // decides, with the same size check.
    if (width > 0 && height > 0 && !acceptableStartBackgroundSize(width, height))
        throw StartBackgroundImportError("the picture “" + shown +
                                         "” is too large: at most 16,384 pixels a side.");
    // Decoded only as a test. What gets saved is the original bytes, not the scaled picture.
    if (!prepareStartBackground(*data))
        throw StartBackgroundImportError(
            "the file “" + shown + "” couldn’t be opened because it isn’t a picture this computer can show.");
    std::string extension = source.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    const std::string name = Uuid::make().toString() + "." + extension;
    const auto folder = dataDirectory / "Backgrounds";
    // Failures of making the folder or writing the file become the import's own error type, like
    // the refusals above.
    try {
        makeDirectory(folder, 0700);
        writeFileAtomically(folder / name, *data, 0600);
    } catch (const std::exception& failure) {
        throw StartBackgroundImportError(std::string("the picture couldn’t be saved: ") + failure.what());
    }
    return name;
}

}  // namespace mirl
