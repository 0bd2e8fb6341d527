#pragma once

#include <sigc++/connection.h>

#include <vector>

namespace mirl {

class ChatGPTAccount;
class ChatSession;
class ClaudeAccount;

// Keeps a chat following its connections while both exist: a ChatGPT or Claude account that
// signs out stops the answer it gives and revokes what the user allowed for the chat; any other
// change lets the chat's views read its choices again.
class ChatAccountWatch {
public:
    ChatAccountWatch(ChatSession& session, ChatGPTAccount* primary, ClaudeAccount* claude);
    ~ChatAccountWatch();
    ChatAccountWatch(const ChatAccountWatch&) = delete;
    ChatAccountWatch& operator=(const ChatAccountWatch&) = delete;

private:
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
