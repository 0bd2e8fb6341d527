// The saved chats: a save into an archive of 200 chats of 20 turns, and loading that archive at
// start, each with a goal of 120 ms; cutting a page of 160,000 characters to a chat's excerpt,
// with a goal of 5 ms.
#include <benchmark/benchmark.h>

#include "core/ai/ChatArchive.h"
#include "core/ai/PageContextExcerpt.h"
#include "support/TempDir.h"

namespace {

using namespace mirl;

// The chat number goes into each question, so the chats differ in text as well as in their ids.
std::vector<ChatTurn> someTurns(int chat) {
    std::vector<ChatTurn> turns;
    for (int t = 0; t < 20; ++t) {
        ChatTurn turn(Uuid::make(), "question " + std::to_string(t) + " of chat " + std::to_string(chat) +
                                        ": how does this part of the page work, and what does it mean?");
        // Adds 60 times 24 bytes, 1,440 bytes of answer per turn.
        for (int w = 0; w < 60; ++w) turn.text += "an ordinary answer word ";
        turn.complete = true;
        turn.phase = AnswerPhase::complete;
        turn.citations = {{"https://source.example/" + std::to_string(t), "a source", 3, 9, std::nullopt}};
        turn.sources = {{"https://source.example/" + std::to_string(t), "a source"}};
        turns.push_back(std::move(turn));
    }
    return turns;
}

// Gives the same 32-byte key whatever the two flags say. Each archive opened on a folder must get
// the key that the folder was filled with, or it could not read the chats back.
ChatArchive::KeyLoader fixedKey() {
    return [](bool, bool) { return std::string(32, '\x5a'); };
}

// Writes the 200 chats through an archive of its own, which is gone before the measured archive
// opens the same folder.
void fill(const std::filesystem::path& folder) {
    ChatArchive archive(folder, nullptr, nullptr, std::nullopt, fixedKey());
    std::vector<SavedChat> chats;
    // The dates lie one second apart, so no two chats share one.
    for (int c = 0; c < 200; ++c)
        chats.push_back({Uuid::make(), Uuid{}, Date{800000000.0 + c}, someTurns(c)});
    archive.write(chats);
}

void BM_SavingIntoTwoHundredChats(benchmark::State& state) {
    mirl::test::TempDir folder;
    fill(folder.path());
    ChatArchive archive(folder.path(), nullptr, nullptr, std::nullopt, fixedKey());
    auto turns = someTurns(999);
    // The id is made once, so the iterations save one chat again and again instead of bringing in
    // a new id each time.
    auto id = Uuid::make();
    for (auto _ : state) archive.save(id, Uuid{}, turns);
}
BENCHMARK(BM_SavingIntoTwoHundredChats)->Unit(benchmark::kMillisecond);

void BM_LoadingTwoHundredChats(benchmark::State& state) {
    mirl::test::TempDir folder;
    fill(folder.path());
    for (auto _ : state) {
        // The archive is made inside the loop because its construction is part of what is timed,
        // as is its destruction.
        ChatArchive archive(folder.path(), nullptr, nullptr, std::nullopt, fixedKey());
        benchmark::DoNotOptimize(archive.chats->size());
    }
}
BENCHMARK(BM_LoadingTwoHundredChats)->Unit(benchmark::kMillisecond);

void BM_ExcerptOfALongPage(benchmark::State& state) {
    std::string page;
    for (int i = 0; page.size() < 160000; ++i) {
        // A heading comes before every twelfth paragraph: Section 0 at i = 0, Section 1 at i = 12.
        if (i % 12 == 0) page += "# Section " + std::to_string(i / 12) + "\n";
        page +=
            "A paragraph of an ordinary article, with words about kestrels, falcons and the wind "
            "they hover in, repeated to make a long page of text. ";
        page += "\n";
    }
    // The loop ends at 160,000 bytes or just above, so this only cuts and never pads.
    page.resize(160000);
    std::optional<std::string> question = "how do kestrels hover in the wind?";
    for (auto _ : state) benchmark::DoNotOptimize(pageContextExcerpt(page, question, 12000));
}
BENCHMARK(BM_ExcerptOfALongPage)->Unit(benchmark::kMillisecond);

}  // namespace
