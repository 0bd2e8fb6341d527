#pragma once

#include <memory>
#include <optional>
#include <string>

namespace mirl {

class UserDefaults;

// The AI connections. Deliberately minimal until the AI tasks land: each account knows how it
// was made and is not connected.
class ChatGPTAccount {
public:
    ChatGPTAccount(bool persistCredentials, UserDefaults& defaults, std::string connectionID)
        : persistCredentials(persistCredentials), defaults(defaults), connectionID(std::move(connectionID)) {}

    const bool persistCredentials;
    UserDefaults& defaults;
    const std::string connectionID;
};

// The list of ChatGPT connections ("mirl.chatgpt.connections") over the primary account.
class ChatGPTAccounts {
public:
    ChatGPTAccounts(ChatGPTAccount& primary, UserDefaults& defaults) : primary(primary), defaults(defaults) {}

    ChatGPTAccount& primary;
    UserDefaults& defaults;
};

class ClaudeAccount {
public:
    ClaudeAccount(bool persistCredentials, UserDefaults& defaults)
        : persistCredentials(persistCredentials), defaults(defaults) {}

    const bool persistCredentials;
    UserDefaults& defaults;
};

}  // namespace mirl
