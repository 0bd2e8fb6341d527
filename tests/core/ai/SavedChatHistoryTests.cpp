#include <gtest/gtest.h>

#include "core/ai/SavedChatHistory.h"

using namespace mirl;

namespace {

const Uuid historyProfile = Uuid::make();
const Date historyToday{800000000.0};
const Date historyYesterday = historyToday.addingSeconds(-86400);

SavedChat historyChat(const char* question, Date updatedAt, Uuid owner = historyProfile,
                      const char* answer = "an answer") {
    ChatTurn turn(Uuid::make(), question);
    turn.text = answer;
    return SavedChat{Uuid::make(), owner, updatedAt, {turn}};
}

std::vector<std::string> historyOutline(const std::vector<ChatHistorySection>& sections) {
    std::vector<std::string> out;
    for (const auto& section : sections) {
        out.push_back(section.id + ":");
        for (const auto& c : section.chats) out.push_back(c.turns.empty() ? "" : c.turns[0].query);
    }
    return out;
}

}  // namespace

TEST(SavedChatHistory, GroupsTheProfilesChatsByDayNewestFirst) {
    std::vector<SavedChat> chats = {
        historyChat("last week", historyToday.addingSeconds(-7 * 86400)),
        historyChat("yesterday at midnight", historyYesterday),
        historyChat("today at midnight", historyToday),
        historyChat("yesterday at 23:59", historyToday.addingSeconds(-60)),
        historyChat("someone else’s", historyToday.addingSeconds(10), Uuid::make()),
        historyChat("from a clock ahead", historyToday.addingSeconds(3 * 86400)),
    };
    EXPECT_EQ(historyOutline(chatHistorySections(chats, historyProfile, "", historyToday, historyYesterday)),
              (std::vector<std::string>{"today:", "from a clock ahead", "today at midnight",
                                        "yesterday:", "yesterday at 23:59", "yesterday at midnight",
                                        "earlier:", "last week"}));
}

TEST(SavedChatHistory, SearchesOnlyTheQuestionsIgnoringCaseAndAccents) {
    std::vector<SavedChat> chats = {
        historyChat("best Café in town?", historyToday, historyProfile, "try the one by the river"),
        historyChat("a bakery", historyToday, historyProfile, "the cafe on the corner"),
        historyChat("CAFE hours", historyToday.addingSeconds(-86400 * 3)),
        historyChat("cafe elsewhere", historyToday, Uuid::make()),
    };
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"cafe", {"today:", "best Café in town?", "earlier:", "CAFE hours"}},
        {"  café\n", {"today:", "best Café in town?", "earlier:", "CAFE hours"}},
        {"river", {}},
        {"   ", {"today:", "best Café in town?", "a bakery", "earlier:", "CAFE hours"}},
        {"BAKERY", {"today:", "a bakery"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyOutline(
                      chatHistorySections(chats, historyProfile, c.query, historyToday, historyYesterday)),
                  c.expected)
            << c.query;
}

TEST(SavedChatHistory, EqualTimesKeepTheArchivesOrder) {
    std::vector<SavedChat> chats = {historyChat("first", historyToday), historyChat("second", historyToday),
                                    historyChat("third", historyToday)};
    EXPECT_EQ(historyOutline(chatHistorySections(chats, historyProfile, "", historyToday, historyYesterday)),
              (std::vector<std::string>{"today:", "first", "second", "third"}));
}

TEST(SavedChatHistory, CountsMessagesAndNamesTheEmptyList) {
    EXPECT_EQ(savedChatMessageCount(0), "0 messages");
    EXPECT_EQ(savedChatMessageCount(1), "1 message");
    EXPECT_EQ(savedChatMessageCount(3), "3 messages");
    EXPECT_STREQ(chatHistoryEmptyText("").title, "no saved chats");
    EXPECT_STREQ(chatHistoryEmptyText("").subtitle, "your conversations will appear here.");
    // Spaces alone still list every chat, but an empty historyProfile then says nothing matched.
    EXPECT_STREQ(chatHistoryEmptyText("  ").title, "no matching chats");
    EXPECT_STREQ(chatHistoryEmptyText("x").subtitle, "try a different search.");
    EXPECT_EQ(SavedChat{}.title(), "new chat");
}
