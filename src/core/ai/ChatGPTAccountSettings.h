#pragma once

// The intelligence pane's ChatGPT connections: how each is named, which may be removed, and the
// rows that assign a connection to quick search, side chat and page summaries.

#include <optional>
#include <string>
#include <vector>

#include "core/ai/AIRouteSettings.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

// What the pane reads of one connection, in the list's order.
struct ChatGPTConnectionEntry {
    std::string connectionID;
    std::optional<std::string> email;
    bool connected = false;
    bool busy = false;  // connecting or disconnecting
    bool needsSignIn = true;
};

enum class ChatGPTTask { quickSearch, sideChat, summary };

// "someone@example.com", or "account 3", with " · disconnected" for one not connected.
std::string chatGPTConnectionLabel(const std::vector<ChatGPTConnectionEntry>& connections, std::size_t index);
// Only a later connection that needs a sign-in is removed.
bool chatGPTConnectionRemovable(const std::vector<ChatGPTConnectionEntry>& connections, std::size_t index);
bool chatGPTAddEnabled(const std::vector<ChatGPTConnectionEntry>& connections);

AISettingsRow chatGPTAssignmentRow(const BrowserPreferences& preferences, ChatGPTTask task,
                                   const std::vector<ChatGPTConnectionEntry>& connections);
// Stores the choice and clears the task's model.
void chooseChatGPTAssignment(BrowserPreferences& preferences, ChatGPTTask task,
                             const std::optional<std::string>& connectionID);
// After a connection was removed: the tasks that named it fall back to the first connected one.
void forgetChatGPTConnection(BrowserPreferences& preferences, const std::string& connectionID);

inline constexpr const char* chatGPTAccountsNote =
    "choose a different account on the ChatGPT sign-in page. credentials stay in the login keyring. "
    "questions "
    "and approved context go to OpenAI through the assigned account.";
inline constexpr const char* chatGPTRulesNote =
    "these rules apply when ChatGPT is used. an assigned account must be connected; usage limits belong to "
    "your "
    "ChatGPT plan or credits.";

}  // namespace mirl
