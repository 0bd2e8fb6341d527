#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "core/ai/ClaudeAccount.h"
#include "core/base/Published.h"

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

    sigc::signal<void()> objectWillChange;
    // Signed in; and a sign-out on its way.
    Published<bool> connected{objectWillChange, false};
    Published<bool> disconnecting{objectWillChange, false};
};

// The list of ChatGPT connections ("mirl.chatgpt.connections") over the primary account.
class ChatGPTAccounts {
public:
    ChatGPTAccounts(ChatGPTAccount& primary, UserDefaults& defaults) : primary(primary), defaults(defaults) {}

    ChatGPTAccount& primary;
    UserDefaults& defaults;
};

}  // namespace mirl
