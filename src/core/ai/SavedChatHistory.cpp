/*
 * Filters one profile's saved chats, sorts them and splits them by day for the history list, with
 * the texts for counts and for an empty list. It works on copies, so the chats passed in stay as
 * they are.
 */
#include "core/ai/SavedChatHistory.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

std::vector<ChatHistorySection> chatHistorySections(const std::vector<SavedChat>& chats,
                                                    const Uuid& profileID, std::string_view query,
                                                    Date startOfToday, Date startOfYesterday) {
    auto text = trimmedWhitespaceAndNewlines(query);
    std::vector<SavedChat> listed;
    for (const auto& chat : chats) {
        if (chat.profileID != profileID) continue;
        // One matching question is enough to keep the chat. A chat without turns has nothing to
        // match, so it is listed only when the trimmed query is empty.
        if (!text.empty() && std::none_of(chat.turns.begin(), chat.turns.end(), [&](const ChatTurn& turn) {
                return standardContains(turn.query, text);
            }))
            continue;
        listed.push_back(chat);
    }
    // Sorting before the split leaves each section newest first; chats with equal dates keep their
    // incoming order.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const SavedChat& a, const SavedChat& b) { return a.updatedAt > b.updatedAt; });
    std::vector<ChatHistorySection> sections{{"today", {}}, {"yesterday", {}}, {"earlier", {}}};
    for (auto& chat : listed) {
        // Both bounds are inclusive: a chat dated exactly at startOfToday goes to "today", one a
        // moment earlier to "yesterday".
        std::size_t section = chat.updatedAt >= startOfToday ? 0 : chat.updatedAt >= startOfYesterday ? 1 : 2;
        sections[section].chats.push_back(std::move(chat));
    }
    // Empty sections go only now, because the loop above addresses all three by fixed index.
    std::erase_if(sections, [](const ChatHistorySection& s) { return s.chats.empty(); });
    return sections;
}

std::string savedChatMessageCount(std::size_t turns) {
    return std::to_string(turns) + (turns == 1 ? " message" : " messages");
}

ChatHistoryEmptyText chatHistoryEmptyText(std::string_view query) {
    if (query.empty()) return {"no saved chats", "your conversations will appear here."};
    return {"no matching chats", "try a different search."};
}

}  // namespace mirl
