// "start-timers.json": the timer service's load, which keeps records in range and sets a file it
// can't decode aside before writing "[]".
#include <string>

#include "FuzzSupport.h"
#include "core/base/AtomicFile.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/MainQueue.h"
#include "core/start/StartTimerService.h"

using namespace mirl;

namespace {

struct FixedClock final : Clock {
    Date now() const override { return Date{800000000}; }
    std::chrono::nanoseconds monotonic() const override { return {}; }
};

// The write runs as soon as it is given, so the file is read back right after.
struct AtOnce final : BackgroundQueue {
protected:
    void start(std::function<void()> job) override { job(); }
};

struct NoQueue final : MainQueue {
    TaskID post(std::function<void()>) override { return 1; }
    TaskID postAfter(std::chrono::nanoseconds, std::function<void()>) override { return 1; }
    void cancel(TaskID) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    auto file = fuzz::scratchFile("start-timers.json", bytes);
    FixedClock clock;
    NoQueue queue;
    AtOnce background;
    std::set<Uuid> profiles{*Uuid::fromString("1D0F5E5A-3B0C-4C52-9E55-6A2D8E9A0B11")};
    StartTimerService service(file, profiles, true, nullptr, queue, background, clock);
    for (const auto& [id, record] : service.records.get()) {
        fuzz::require(profiles.count(id) == 1);
        fuzz::require(record.countdown.duration >= 1 && record.countdown.duration <= 86400);
        fuzz::require(record.countdown.remaining >= 0 &&
                      record.countdown.remaining <= record.countdown.duration);
        fuzz::require(record.stopwatch.accumulated >= 0);
    }
    // What loaded is what the file now holds.
    fuzz::require(decodeStartTimers(readFile(file)) == service.records.get());
    return 0;
}
