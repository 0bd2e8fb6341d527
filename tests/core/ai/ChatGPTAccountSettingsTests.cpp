/*
 * Checks how a list of account connections is labelled, offered for a task and removed, using
 * preferences that live only in memory. A task stores the id of a connection, and that id may
 * outlive the connection, so both known and stale ids are tried. The list is shared and constant;
 * a test that needs another state copies it first.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatGPTAccountSettings.h"

namespace mirl {
namespace {

const std::vector<ChatGPTConnectionEntry> three{
    {"primary", "me@example.com", true, false, false},
    {"B", std::nullopt, true, false, false},
    {"C", std::nullopt, false, false, true},
};

TEST(ChatGPTAccountSettingsTests, ConnectionsAreNamedAndOnlyLaterSignedOutOnesRemoved) {
    // An entry without an address is numbered by its place in the list, counted from one, so index
    // 1 reads "account 2".
    EXPECT_EQ(chatGPTConnectionLabel(three, 0), "me@example.com");
    EXPECT_EQ(chatGPTConnectionLabel(three, 1), "account 2");
    EXPECT_EQ(chatGPTConnectionLabel(three, 2), "account 3 · disconnected");
    EXPECT_FALSE(chatGPTConnectionRemovable(three, 0));
    EXPECT_FALSE(chatGPTConnectionRemovable(three, 1));
    EXPECT_TRUE(chatGPTConnectionRemovable(three, 2));
    // The first connection never goes, whatever its state.
    EXPECT_FALSE(chatGPTConnectionRemovable({{"primary", std::nullopt, false, false, true}}, 0));
    EXPECT_TRUE(chatGPTAddEnabled(three));
    auto signingIn = three;
    // One busy connection is enough to block adding another.
    signingIn[1].busy = true;
    EXPECT_FALSE(chatGPTAddEnabled(signingIn));
}

TEST(ChatGPTAccountSettingsTests, AnAssignmentRowNamesItsConnectionOrSaysItIsUnavailable) {
    struct Case {
        std::optional<std::string> stored;
        const char* value;
        std::size_t choices;
    };
    // The choices are the automatic one, which has no value, and the three connections: 4. A
    // stored id that matches none of them adds a choice, 5, and it goes before the end, since "C"
    // stays last.
    const Case cases[] = {
        {std::nullopt, "first connected account", 4},
        {"B", "account 2", 4},
        {"gone", "connection unavailable on this computer", 5},
    };
    for (const auto& c : cases) {
        BrowserPreferences p;
        p.sideChatAccountID = c.stored;
        AISettingsRow row = chatGPTAssignmentRow(p, ChatGPTTask::sideChat, three);
        EXPECT_EQ(row.title, "side chat account");
        EXPECT_EQ(row.value, c.value);
        ASSERT_EQ(row.choices.size(), c.choices);
        EXPECT_EQ(row.choices[0].value, std::nullopt);
        EXPECT_EQ(row.choices.back().value, "C");
    }
}

TEST(ChatGPTAccountSettingsTests, ChoosingClearsTheTasksModelAndRemovingFallsBackWithoutIt) {
    BrowserPreferences p;
    p.summaryModelID = "m";
    p.sideChatModelID = "s";
    chooseChatGPTAssignment(p, ChatGPTTask::summary, "B");
    EXPECT_EQ(p.summaryAccountID, "B");
    EXPECT_FALSE(p.summaryModelID);
    p.sideChatAccountID = "C";
    p.quickSearchAccountID = "B";
    // Only tasks that used "C" lose their account. The side chat keeps its model here, unlike a
    // newly chosen account, which clears it.
    forgetChatGPTConnection(p, "C");
    EXPECT_FALSE(p.sideChatAccountID);
    EXPECT_EQ(p.sideChatModelID, "s");
    EXPECT_EQ(p.quickSearchAccountID, "B");
}

}  // namespace
}  // namespace mirl
