#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ai/SavedChat.h"
#include "core/base/Date.h"
#include "core/base/Uuid.h"

namespace mirl {

// One group of the saved-chats list: "today", "yesterday" or "earlier", which is also its heading.
struct ChatHistorySection {
    std::string id;
    std::vector<SavedChat> chats;

    bool operator==(const ChatHistorySection&) const = default;
};

// The profile's saved chats whose questions contain the trimmed query (ignoring case and
// accents; answers are not searched), newest first, cut into the sections that hold any. The
// day starts come from the user's calendar; a chat dated after now counts as today.
std::vector<ChatHistorySection> chatHistorySections(const std::vector<SavedChat>& chats,
                                                    const Uuid& profileID, std::string_view query,
                                                    Date startOfToday, Date startOfYesterday);

// "1 message", "3 messages".
std::string savedChatMessageCount(std::size_t turns);

// The empty list's title and subtitle: none saved, or none found for what was typed.
struct ChatHistoryEmptyText {
    const char* title;
    const char* subtitle;
};
ChatHistoryEmptyText chatHistoryEmptyText(std::string_view query);

}  // namespace mirl
