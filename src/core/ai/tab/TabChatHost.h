#pragma once

#include <memory>

#include "core/ai/ChatProviders.h"

namespace mirl {

class BrowserTab;
class ChatArchive;
class ChatSession;
class SideChatAccess;
class SideChatState;

// What a tab's chats ask of the window that owns the tab, beside what the tab asks of it
// (`TabHost`); the window state's host is both.
class TabChatHost {
public:
    virtual ~TabChatHost() = default;

    // The chat side of the tab's window; none without a window or where it gives chats nothing.
    static TabChatHost* of(const BrowserTab& tab);

    // The AI providers and web tools the tab's chats answer with; none can answer by default.
    virtual ChatProviders chatProviders() { return {}; }
    // Gives the tab's chat the ChatGPT connections' choices; what it returns lives as long as the chat.
    virtual std::shared_ptr<void> prepareChat(ChatSession&) { return nullptr; }
    virtual std::shared_ptr<void> prepareSideChat(SideChatState&) { return nullptr; }
    // The application's side chat lock and saved chats; none in a model without them.
    virtual SideChatAccess* sideChatAccess() { return nullptr; }
    virtual ChatArchive* savedChats() { return nullptr; }
};

}  // namespace mirl
