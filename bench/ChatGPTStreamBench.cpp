/*
 * Times the stream parser on a complete event stream held in memory, without any network. The body
 * is built once, and each iteration feeds it byte by byte to a new parser and then reads the
 * answer.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/ai/ChatGPTStream.h"
#include "core/base/JsonValue.h"

namespace {

using namespace mirl;

// A streamed answer of about 190 KB in word-sized deltas, then its completion: the parser's
// speed over the wire bytes (the goal: at least 50 MB/s).
std::string answerStream() {
    std::string body;
    std::string text;
    while (text.size() < 190'000) {
        // The number comes from the length so far, which varies the words without a random
        // generator: "word0 " is 6 bytes, so "word6 " follows, then "word12 ".
        const std::string word = "word" + std::to_string(text.size() % 97) + " ";
        text += word;
        body += "event: response.output_text.delta\ndata: " +
                writeJson(JsonValue::object({{"type", "response.output_text.delta"}, {"delta", word}})) +
                "\n\n";
    }
    // The completion event carries the whole text again, so the body holds the answer twice: once
    // in deltas, once in a single large event.
    body +=
        "data: " +
        writeJson(JsonValue::object(
            {{"type", "response.completed"},
             {"response",
              JsonValue::object(
                  {{"status", "completed"},
                   {"output", JsonValue::array({JsonValue::object(
                                  {{"type", "message"},
                                   {"role", "assistant"},
                                   {"content", JsonValue::array({JsonValue::object(
                                                   {{"type", "output_text"}, {"text", text}})})}})})}})}})) +
        "\n\n";
    return body;
}

void BM_ChatGPTStreamParsing(benchmark::State& state) {
    const std::string body = answerStream();
    for (auto _ : state) {
        ChatGPTStream stream(false);
        for (char c : body) stream.feed(static_cast<std::uint8_t>(c));
        benchmark::DoNotOptimize(stream.answer());
    }
    // Counts the wire bytes, with event names and JSON around the words, not the bytes of the
    // answer.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ChatGPTStreamParsing);

}  // namespace
