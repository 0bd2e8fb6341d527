/*
 * Keeps favicon files in one folder and does the disk work and decoding away from the main thread.
 * Each request queues a job on the worker; the job posts its result to the main queue, where it is
 * dropped if the store is gone by then. Jobs and posts share ownership of `State`, so it lasts
 * until the last of them is done, even after the store.
 */
#include "core/sites/FaviconAssets.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/HexDigest.h"
#include "core/sites/FaviconDecoding.h"

namespace mirl {

namespace {

struct FileFacts {
    std::optional<Date> modified;
    std::optional<std::uintmax_t> size;
};

// A failed `stat` leaves both fields empty: `load` then gives nothing, `removeWrittenSince` keeps
// the file and `prune` sorts it last.
FileFacts factsOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    Date modified = Date::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                          static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    return {modified, static_cast<std::uintmax_t>(info.st_size)};
}

IconImageRef shared(std::optional<IconImage> image) {
    if (!image) return nullptr;
    return std::make_shared<const IconImage>(std::move(*image));
}

}  // namespace

struct FaviconAssets::State {
    State(std::filesystem::path directory, SerialQueue& worker, MainQueue& mainQueue, const Clock& clock)
        : directory(std::move(directory)), worker(&worker), mainQueue(mainQueue), clock(clock) {}

    // Read on both threads without a lock, which works because it never changes after
    // construction.
    const std::filesystem::path directory;
    // The store's own worker, used from the main thread while `alive`. It is not part of the
    // state: its waiting jobs hold the state, and would keep each other alive for good when
    // the background queue goes without running them.
    SerialQueue* worker;
    // The queue and the clock are only referenced, so they have to outlast the last waiting job
    // and not just the store.
    MainQueue& mainQueue;
    const Clock& clock;
    // Main thread only: completions and the scheduled prune stop once the store is gone.
    bool alive = true;
    // Worker only.
    bool pruneScheduled = false;

    // Hands a result to the main thread while the store lives.
    void deliver(const std::shared_ptr<State>& self, ImageCompletion done, IconImageRef image) {
        mainQueue.post([self, done = std::move(done), image = std::move(image)] {
            // Tested here and not on the worker, because `alive` belongs to the main thread and
            // may change while the post waits.
            if (self->alive && done) done(image);
        });
    }

    IconImageRef load(const std::filesystem::path& file, bool ignoringAge) const {
        FileFacts facts = factsOf(file);
        if (!facts.size || *facts.size < 1 || *facts.size > largestFileBytes) return nullptr;
        if (!ignoringAge) {
            double age = facts.modified ? clock.now().secondsSince(*facts.modified) : ageLimit;
            // A file is stale from exactly 604,800 seconds on. The negated test also turns away an
            // age that is not a number, while a modification time ahead of the clock gives a
            // negative age and passes.
            if (!(age < ageLimit)) return nullptr;
        }
        std::string bytes;
        try {
            bytes = readFile(file);
        } catch (const FileError&) {
            return nullptr;
        }
        if (bytes.size() > largestFileBytes) return nullptr;  // grew since it was measured
        return shared(decodeFavicon(bytes));
    }

    void write(const std::shared_ptr<State>& self, const std::string& bytes,
               const std::filesystem::path& file) {
        expectBackgroundJob("FaviconAssets::State::write");
        if (bytes.size() > largestFileBytes) return;
        try {
            makeDirectory(directory, 0700);
            writeFileAtomically(file, bytes, 0600);
        } catch (const FileError&) {
            // The icon stays in memory; the next request writes it again.
        }
        // One prune serves a burst of writes: the first raises the flag, and the prune lowers it
        // when it starts, so a later write schedules another. A write that failed gets here too.
        if (pruneScheduled) return;
        pruneScheduled = true;
        // The delay goes through the main queue because only there may `alive` be read and
        // `worker` used; the prune itself then goes back to the worker, where its flag lives.
        mainQueue.postAfter(pruneDelay, [self] {
            if (self->alive) self->worker->run([self] { self->prune(); });
        });
    }

    void removeWrittenSince(Date since) const {
        std::error_code error;
        // Errors come back in `error` instead of being thrown, so a missing folder simply ends the
        // loop.
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            const auto& path = it->path();
            // A site's file has a hexadecimal name, so skipping names with a leading dot never
            // skips an icon.
            if (path.filename().string().starts_with(".")) continue;
            auto modified = factsOf(path).modified;
            std::error_code ignored;
            if (modified && *modified >= since) std::filesystem::remove(path, ignored);
        }
    }

    void prune() {
        pruneScheduled = false;
        struct Entry {
            std::filesystem::path path;
            FileFacts facts;
        };
        std::vector<Entry> entries;
        std::error_code error;
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            const auto& path = it->path();
            if (path.filename().string().starts_with(".")) continue;
            // The facts are read once for each file, so the sort compares fixed values even if a
            // file changes meanwhile.
            entries.push_back({path, factsOf(path)});
        }
        // A file without a readable time counts as older than any other and is among the first to
        // go.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.facts.modified.value_or(Date{-1e300}) > b.facts.modified.value_or(Date{-1e300});
        });
        std::uintmax_t total = 0;
        // The total includes removed files, so once it passes the limit every older file goes,
        // even a small one that would still fit. With files of 1,000,000 bytes, 32 stay and the
        // 33rd brings the total to 33,000,000 and is removed.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            total += entries[i].facts.size.value_or(0);
            if (i >= largestFileCount || total > largestFolderBytes) {
                std::error_code ignored;
                std::filesystem::remove(entries[i].path, ignored);
            }
        }
    }
};

// `worker_` is declared before `state_` and so exists when the state takes its address; the order
// of the members matters.
FaviconAssets::FaviconAssets(std::filesystem::path directory, BackgroundQueue& background,
                             MainQueue& mainQueue, const Clock& clock)
    : worker_(background), state_(std::make_shared<State>(std::move(directory), worker_, mainQueue, clock)) {}

// Has to run on the main thread, which owns `alive`. Jobs already queued may still run, but their
// results are dropped.
FaviconAssets::~FaviconAssets() { state_->alive = false; }

const std::filesystem::path& FaviconAssets::directory() const { return state_->directory; }

std::filesystem::path FaviconAssets::iconFile(std::string_view siteKey) const {
    // Hashing gives any key a name of fixed length without path separators, so the file lies
    // directly in the folder.
    return state_->directory / sha256Hex(siteKey);
}

void FaviconAssets::load(const std::filesystem::path& file, bool ignoringAge, ImageCompletion done) {
    // The path is copied because the caller's may be gone when the job runs; `mutable` lets the
    // job move `done` on.
    worker_.run([state = state_, file, ignoringAge, done = std::move(done)]() mutable {
        state->deliver(state, std::move(done), state->load(file, ignoringAge));
    });
}

void FaviconAssets::decode(std::string bytes, ImageCompletion done) {
    worker_.run([state = state_, bytes = std::move(bytes), done = std::move(done)]() mutable {
        state->deliver(state, std::move(done), shared(decodeFavicon(bytes)));
    });
}

void FaviconAssets::write(std::string bytes, const std::filesystem::path& file, std::function<void()> done) {
    worker_.run([state = state_, bytes = std::move(bytes), file, done = std::move(done)]() mutable {
        state->write(state, bytes, file);
        if (done)
            state->mainQueue.post([state, done = std::move(done)] {
                if (state->alive) done();
            });
    });
}

void FaviconAssets::prune() {
    worker_.run([state = state_] { state->prune(); });
}

void FaviconAssets::removeWrittenSince(Date since, std::function<void()> done) {
    worker_.run([state = state_, since, done = std::move(done)]() mutable {
        state->removeWrittenSince(since);
        state->mainQueue.post([state, done = std::move(done)] {
            if (state->alive && done) done();
        });
    });
}

std::string sha256Hex(std::string_view bytes) { return hexDigest(bytes); }

}  // namespace mirl
