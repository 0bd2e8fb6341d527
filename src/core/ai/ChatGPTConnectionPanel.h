#pragma once

// What the ChatGPT connection panel shows for an account's state: which parts, which texts and
// which controls can be used.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ai/ChatModel.h"

namespace mirl {

struct ChatGPTConnectionState {
    bool connected = false;
    bool connecting = false;
    bool disconnecting = false;
    std::optional<std::string> email;
    std::optional<std::string> error;
    std::size_t models = 0;
    bool checkingModels = false;
    bool showPlanWelcome = false;
};

struct ChatGPTConnectionPanel {
    // The signed-in rows: the account's name, "disconnect", the links row.
    bool accountRows = false;
    std::string accountName;
    // Under the name: whether answers use the plan, or that they can't until the user reconnects.
    std::string planCaption = "using ChatGPT plan";
    // "use your ChatGPT plan for answers and web sources" in place of the rows.
    bool invitation = true;
    // "finish connecting in your browser" with "cancel", in place of the connect button.
    bool progressRow = false;
    std::string connectTitle = "Continue with ChatGPT";
    bool connectEnabled = true;
    bool disconnectBusy = false;
    bool disconnectEnabled = true;
    bool refreshBusy = false;
    bool refreshEnabled = true;
    // "7 models"; none while checking or with no models.
    std::optional<std::string> modelCount;
    std::optional<std::string> error;
    // The "manage usage" link under the error, for an account that is not connected.
    bool errorUsageLink = false;
    // The notice that answers use the plan: only for an account that is signed in and settled.
    bool planWelcome = false;
};

ChatGPTConnectionPanel chatGPTConnectionPanel(const ChatGPTConnectionState& state);

// Whether the account's error says the service refused its tokens: it stays signed in, but no
// answer uses the plan until the user connects again.
bool chatGPTConnectionExpired(const std::optional<std::string>& error);
inline constexpr const char* chatGPTExpiredCaption = "connection expired";

// The model picker of a signed-in account: what its button shows, its choices (id and name) and
// whether it can be used. A selected id no longer listed is shown and offered first, by its id.
struct ChatModelPickerState {
    std::string title;
    std::vector<std::pair<std::string, std::string>> choices;
    bool enabled = false;
};
ChatModelPickerState chatModelPicker(const std::vector<ChatModel>& models,
                                     const std::optional<std::string>& selectedID, bool checkingModels,
                                     bool disconnecting);
inline constexpr const char* chatModelPickerHelp =
    "models listed by your ChatGPT account; access is checked when you send";
// Under the picker on the AI search page: where questions and attachments go.
inline constexpr const char* chatGPTPrivacyNote =
    "questions, follow-ups, and approved attachments go to OpenAI when you send. approved web tools use the "
    "AI "
    "search engine selected in intelligence settings. saved chats are encrypted on this computer; optional "
    "sync "
    "omits file and image attachments.";

inline constexpr const char* chatGPTPlanWelcomeTitle = "you’re using your ChatGPT plan";
inline constexpr const char* chatGPTPlanWelcomeMessage =
    "eligible searches in mirl use your ChatGPT plan or available credits. manage access and limits in "
    "ChatGPT "
    "settings.";

}  // namespace mirl
