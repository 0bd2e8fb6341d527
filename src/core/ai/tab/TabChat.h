#pragma once

#include <memory>

#include "core/ai/ChatSession.h"
#include "core/ai/SideChatState.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

class TabChatHost;

// A tab's chats: its AI search chat, which belongs to the tab's loads, and its side chat,
// which forgets the page the tab leaves. Each is made on first use.
class TabChat final : public TabHelper {
public:
    TabChat(BrowserTab& tab, TabChatHost& host) : tab_(tab), host_(host) {}
    ~TabChat() override;
    TabChat(const TabChat&) = delete;
    TabChat& operator=(const TabChat&) = delete;

    // Adds one to the tab's features; answers the tab's one when it has one already.
    static TabChat& attach(BrowserTab& tab, TabChatHost& host);
    // The tab's one, which its maker gives every tab.
    static TabChat& of(const BrowserTab& tab);
    // The chat side of the tab's window; none once the window has let the tab go.
    static TabChatHost* hostOf(const BrowserTab& tab);
    // The tab's chats; the `existing` ones never make one.
    static ChatSession& chatGPTSearchOf(BrowserTab& tab) { return of(tab).chatGPTSearch(); }
    static ChatSession* existingChatGPTSearchOf(const BrowserTab& tab);
    static SideChatState& sideChatOf(BrowserTab& tab) { return of(tab).sideChat(); }
    static SideChatState* existingSideChatOf(const BrowserTab& tab);

    ChatSession& chatGPTSearch();
    ChatSession* existingChatGPTSearch() const { return chatGPTSearch_.get(); }
    SideChatState& sideChat();
    SideChatState* existingSideChat() const { return sideChat_.get(); }

    // A load of the tab's own starts the search chat anew and leaves the page in the side chat.
    void loadStarted(const Url& target) override;
    // The side chat forgets the page the tab leaves: its preview and the selection from it.
    void pageChanged() override;
    // The conversation is kept while the tab can still reach its window; a failed save says so
    // in the window.
    void tabDisposing() override;
    void tabDisposed() override;

private:
    // The window's side; none once the window has let the tab go.
    TabChatHost* host() const;

    BrowserTab& tab_;
    TabChatHost& host_;
    std::unique_ptr<ChatSession> chatGPTSearch_;
    // Goes before the chat it serves.
    std::shared_ptr<void> chatGPTSearchWiring_;
    std::unique_ptr<SideChatState> sideChat_;
    // Ends before the side chat it wires.
    std::shared_ptr<void> sideChatWiring_;
};

}  // namespace mirl
