/*
 * Builds the row that assigns a connection to a task and applies the choice made there to the
 * preferences. The function fields maps a task to its title and to member pointers, so showing,
 * choosing and forgetting reach the same stored values. An unset account stands for the first
 * connected one.
 */
#include "core/ai/ChatGPTAccountSettings.h"

namespace mirl {

namespace {

constexpr const char* firstConnected = "first connected account";
constexpr const char* unavailable = "connection unavailable on this computer";

struct TaskFields {
    const char* title;
    // Pointers to members, not values: preferences.*f.account reads or writes the field of
    // whichever BrowserPreferences is at hand.
    std::optional<std::string> BrowserPreferences::*account;
    std::optional<std::string> BrowserPreferences::*model;
};

TaskFields fields(ChatGPTTask task) {
    switch (task) {
        case ChatGPTTask::quickSearch:
            return {"quick search account", &BrowserPreferences::quickSearchAccountID,
                    &BrowserPreferences::quickSearchModelID};
        case ChatGPTTask::sideChat:
            return {"side chat account", &BrowserPreferences::sideChatAccountID,
                    &BrowserPreferences::sideChatModelID};
        case ChatGPTTask::summary:
            break;
    }
    return {"page summary account", &BrowserPreferences::summaryAccountID,
            &BrowserPreferences::summaryModelID};
}

}  // namespace

std::string chatGPTConnectionLabel(const std::vector<ChatGPTConnectionEntry>& connections,
                                   std::size_t index) {
    // at throws std::out_of_range for an index outside the list.
    const ChatGPTConnectionEntry& entry = connections.at(index);
    std::string label = entry.email.value_or("account " + std::to_string(index + 1));
    if (!entry.connected) label += " · disconnected";
    return label;
}

bool chatGPTConnectionRemovable(const std::vector<ChatGPTConnectionEntry>& connections, std::size_t index) {
    // The size test comes before the lookup, so a stale index gives false.
    return index > 0 && index < connections.size() && connections[index].needsSignIn;
}

bool chatGPTAddEnabled(const std::vector<ChatGPTConnectionEntry>& connections) {
    for (const auto& entry : connections)
        if (entry.busy) return false;
    return true;
}

AISettingsRow chatGPTAssignmentRow(const BrowserPreferences& preferences, ChatGPTTask task,
                                   const std::vector<ChatGPTConnectionEntry>& connections) {
    const TaskFields f = fields(task);
    const std::optional<std::string>& stored = preferences.*f.account;
    AISettingsRow row{f.title, firstConnected, {{firstConnected, std::nullopt}}};
    std::optional<std::size_t> named;
    // With duplicate IDs the first match names the row.
    for (std::size_t i = 0; i < connections.size(); ++i)
        if (stored && connections[i].connectionID == *stored && !named) named = i;
    if (stored && !named) {
        // The stored ID becomes a choice of its own, so the row still shows and can keep an
        // account that is not in the list.
        row.value = unavailable;
        row.choices.push_back({unavailable, stored});
    }
    if (named) row.value = chatGPTConnectionLabel(connections, *named);
    for (std::size_t i = 0; i < connections.size(); ++i)
        row.choices.push_back({chatGPTConnectionLabel(connections, i), connections[i].connectionID});
    return row;
}

void chooseChatGPTAssignment(BrowserPreferences& preferences, ChatGPTTask task,
                             const std::optional<std::string>& connectionID) {
    const TaskFields f = fields(task);
    preferences.*f.account = connectionID;
    preferences.*f.model = std::nullopt;
}

void forgetChatGPTConnection(BrowserPreferences& preferences, const std::string& connectionID) {
    for (ChatGPTTask task : {ChatGPTTask::quickSearch, ChatGPTTask::sideChat, ChatGPTTask::summary}) {
        const TaskFields f = fields(task);
        // An unset account doesn't equal any ID, so tasks on the default stay as they are.
        if (preferences.*f.account == connectionID) preferences.*f.account = std::nullopt;
    }
}

}  // namespace mirl
