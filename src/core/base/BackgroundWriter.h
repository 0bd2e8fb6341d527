#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "core/base/SerialQueue.h"

namespace mirl {

// Writes one file off the main thread, one write after the other in the order they were given,
// so an older state never lands over a newer one: each write takes a revision when it is given,
// and a write still on its way when a newer one has reached the file (one made at once) is
// dropped. It keeps what the end of the program and the reports need: whether every write given
// has ended, the failure of the last one, and the first failure of a run of them, told once.
// Writes already given still run after the writer is gone: they hold what they use.
class BackgroundWriter {
public:
    using Revision = std::uint64_t;

    // Without a queue every write is made at once on the caller's thread, as a background job.
    explicit BackgroundWriter(BackgroundQueue* background);
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Gives `write`, which throws its failure, to the background after everything given before.
    // `ended` runs there right after it, with its failure (none when it was made or dropped),
    // before the write counts as ended: a waiter that saw it end finds what `ended` posted. It
    // must not throw.
    Revision enqueue(std::function<void()> write, std::function<void(std::exception_ptr)> ended = nullptr);
    // Makes `write` at once on this thread; the older writes on their way are then dropped if it
    // succeeds. Throws its failure, which counts in the run of failures that is told once.
    Revision writeNow(const std::function<void()>& write);
    // Runs `job` on the background after everything given before (a side file of the same save,
    // a reply that must come after the writes); waited for as writes are. Its failures are its own.
    void alongside(std::function<void()> job);

    // Whether nothing given to the background is still to run.
    bool idle() const;
    // Whether the newest write given has neither been made nor failed yet.
    bool behind() const;
    // Blocks until everything given to the background has ended, and answers the failure of the
    // last write to end there, if it failed. The background queue must be running its jobs.
    std::exception_ptr wait();
    // The first failure of the current run of failures, once: every write retries, and the user
    // hears of a run of them once. A write that succeeds ends the run.
    std::exception_ptr takeFailure();

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable ended;
        // Held while a write touches the file, so writes reach it one at a time; taken before `lock`.
        std::mutex commit;
        Revision reserved = 0;
        // The newest revision that reached the file, and the newest made or failed.
        Revision landed = 0;
        Revision tried = 0;
        int running = 0;
        std::exception_ptr lastFailure;
        bool failing = false;
        std::exception_ptr untold;

        // Makes the write unless a newer one reached the file first; answers its failure.
        std::exception_ptr commitWrite(Revision revision, const std::function<void()>& write);
        void end();
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace mirl
