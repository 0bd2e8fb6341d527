#include <benchmark/benchmark.h>

#include <string>

#include "SampleAnswer.h"
#include "core/ai/ChatGPTAnswerContent.h"

namespace {

using namespace mirl;

// An answer of about `bytes` bytes: headings, paragraphs with emphasis and citations, list
// items and code.
ChatTurn longAnswer(std::size_t bytes) {
    ChatTurn turn;
    turn.complete = true;
    const std::string section = bench::sampleAnswerSection(true);
    while (turn.text.size() < bytes) turn.text += section;
    std::int64_t at = 0;
    for (std::size_t i = 0; i * section.size() < turn.text.size(); ++i, at += 330)
        turn.citations.push_back(
            {"https://example.com/" + std::to_string(i), "", at + 70, at + 73, std::nullopt});
    return turn;
}

// Goal: the blocks of a 200 KB answer in 5 ms or less.
void BM_AnswerBlocksOf200KB(benchmark::State& state) {
    const ChatTurn turn = longAnswer(200 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(ChatGPTAnswerContent::blocks(turn).size());
}
BENCHMARK(BM_AnswerBlocksOf200KB)->Unit(benchmark::kMillisecond);

// What each 0.1 s step of a streaming answer costs before layout: the stable prefix of 50 KB.
void BM_StablePrefixOf50KB(benchmark::State& state) {
    const ChatTurn turn = longAnswer(50 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(ChatGPTAnswerContent::stablePrefix(turn.text).size());
}
BENCHMARK(BM_StablePrefixOf50KB)->Unit(benchmark::kMillisecond);

}  // namespace
