#include <benchmark/benchmark.h>

#include <string>

#include "core/ai/ChatAnswerTask.h"
#include "support/FakeChatProviders.h"

namespace {

using namespace mirl;

// A chat of 100 answered turns of 2 KB each, the last one still streaming: one stream update
// of it is the model's work of every streamed word (the goal: well under 2 ms).
void BM_ChatStreamUpdateOfTheLastTurn(benchmark::State& state) {
    test::FakeChatGPT chatGPT;
    ChatSessionSettings settings;
    settings.providerReady = [](AIProvider, const std::optional<std::string>&) { return true; };
    settings.selectedModelID = [] { return std::optional<std::string>("gpt-test"); };
    ChatSession session(settings, chatAnswerRunner({&chatGPT, nullptr, nullptr, nullptr}));
    const std::string answer(2048, 'w');
    for (int i = 0; i < 100; ++i) {
        session.draft = "question " + std::to_string(i);
        session.send();
        if (i < 99) chatGPT.finish(answer);
    }
    std::string text = "the answer [1] so far";
    for (auto _ : state) {
        text += " word";
        if (text.size() > 2048) text = "the answer [1] so far";
        chatGPT.stream(text);
        benchmark::DoNotOptimize(session.turns.get().back().text.size());
    }
}
BENCHMARK(BM_ChatStreamUpdateOfTheLastTurn)->Unit(benchmark::kMicrosecond);

}  // namespace
