#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

class BackgroundQueue;
class BrowserTab;
class ChatArchive;
class ChatSession;
class SideChatAccess;
class SideChatState;

// What a tab's chats ask of the window that owns the tab, beside what the tab asks of it
// (`TabHost`); the window state's host is both, and gives it to the tab's `TabChat`.
class TabChatHost {
public:
    virtual ~TabChatHost() = default;

    // The AI providers and web tools the tab's chats answer with; none can answer by default.
    virtual ChatProviders chatProviders() { return {}; }
    // Gives the tab's chat the ChatGPT connections' choices; what it returns lives as long as the chat.
    virtual std::shared_ptr<void> prepareChat(ChatSession&) { return nullptr; }
    virtual std::shared_ptr<void> prepareSideChat(SideChatState&) { return nullptr; }
    // The application's side chat lock and saved chats; none in a model without them.
    virtual SideChatAccess* sideChatAccess() { return nullptr; }
    virtual ChatArchive* savedChats() { return nullptr; }
    // The queue for work off the main thread (a PDF page's text); none in a host without one.
    virtual BackgroundQueue* backgroundQueue() { return nullptr; }
    // Shows an error message that comes later, while the window is still there.
    virtual std::function<void(const std::string&)> laterError() { return {}; }
    // Writes the application's preferences (their change handling runs).
    virtual void setPreferences(BrowserPreferences) {}
    virtual void scheduleSave() {}
    // The live tabs of every window, window after window, each in workspace order.
    virtual std::vector<std::shared_ptr<BrowserTab>> everyWindowTab() const { return {}; }
};

}  // namespace mirl
