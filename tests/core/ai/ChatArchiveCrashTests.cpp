#include <gtest/gtest.h>

#include "core/ai/ChatArchive.h"
#include "support/KillDuringWrites.h"
#include "support/ManualClock.h"
#include "support/MemoryKeychain.h"
#include "support/TempDir.h"

using namespace mirl;

// A kill at any moment of a save of the saved chats leaves an archive that opens with every
// chat saved before, sealed with the key the keyring keeps.
TEST(ChatArchiveCrash, AKillDuringASaveLeavesAnArchiveThatOpens) {
    test::TempDir folder;
    test::MemoryKeychain keychain;
    test::ManualClock clock;
    Uuid profile = Uuid::make();
    std::vector<Uuid> chats(20);
    for (auto& id : chats) id = Uuid::make();
    auto turns = [](int round) {
        ChatTurn turn(Uuid::make(), "question " + std::to_string(round));
        // Long answers make the kill land inside a write more often than between two.
        turn.text = std::string(20'000, 'a') + std::to_string(round);
        turn.complete = true;
        turn.phase = AnswerPhase::complete;
        return std::vector<ChatTurn>{turn};
    };
    {
        // The key is made here, so the child's copy of the keyring holds the same one.
        ChatArchive first(folder.path(), &keychain, &clock);
        for (const auto& id : chats) first.save(id, profile, turns(-1));
    }
    std::unique_ptr<ChatArchive> writer;
    test::killDuringWrites(
        60, 20261230,
        [&](int round) {
            if (!writer) writer = std::make_unique<ChatArchive>(folder.path(), &keychain, &clock);
            writer->save(chats[static_cast<std::size_t>(round) % chats.size()], profile, turns(round));
        },
        [&](int run) {
            ChatArchive again(folder.path(), &keychain, &clock);
            EXPECT_FALSE(again.restoreFailed()) << "run " << run;
            EXPECT_FALSE(again.error.get()) << "run " << run;
            EXPECT_EQ(again.chats->size(), chats.size()) << "run " << run;
        });
}
