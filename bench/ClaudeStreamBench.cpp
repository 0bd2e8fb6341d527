#include <benchmark/benchmark.h>

#include <string>

#include "core/ai/ClaudeStream.h"
#include "core/base/Clock.h"

namespace {

using namespace mirl;

// The monotonic clock of the machine, as the program reads it.
struct SteadyClock final : Clock {
    Date now() const override { return Date{0}; }
    std::chrono::nanoseconds monotonic() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

// A response of 2,000,000 bytes (the most one may send) in ten text blocks of small deltas,
// read in 16 KB runs as they come off the network: the main thread's whole work for it (the
// goal: under 100 ms).
void BM_ClaudeStreamAtItsByteLimit(benchmark::State& state) {
    std::string body;
    std::string delta =
        "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
        "\"text\":\"a few more words of the answer \"}}\n\n";
    int index = 0;
    auto startBlock = [&](int at) {
        body += "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":" +
                std::to_string(at) + ",\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n";
    };
    startBlock(0);
    std::size_t blockBytes = 0;
    while (body.size() + delta.size() + 200 < ClaudeEventReader::byteLimit) {
        if (blockBytes > 150'000) {
            startBlock(++index);
            blockBytes = 0;
        }
        std::string line = delta;
        line.replace(line.find("\"index\":0"), 9, "\"index\":" + std::to_string(index));
        body += "event: content_block_delta\n" + line;
        blockBytes += 31;
    }
    body +=
        "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n"
        "data: {\"type\":\"message_stop\"}\n";
    SteadyClock clock;
    for (auto _ : state) {
        ClaudeStreamState stream;
        std::size_t published = 0;
        ClaudeEventReader reader(stream, "earlier text", clock,
                                 [&](const std::string& text) { published += text.size(); });
        for (std::size_t at = 0; at < body.size(); at += 16'384)
            reader.feed(std::string_view(body).substr(at, 16'384));
        reader.finish();
        stream.validateStop();
        benchmark::DoNotOptimize(published);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ClaudeStreamAtItsByteLimit)->Unit(benchmark::kMillisecond);

}  // namespace
