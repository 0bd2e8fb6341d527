#pragma once

#include <memory>

#include "core/ai/ChatSession.h"
#include "core/ai/SideChatState.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

// A tab's chats: its AI search chat, which belongs to the tab's loads, and its side chat,
// which forgets the page the tab leaves. Each is made on first use; the helper itself is
// attached on first use too.
class TabChat final : public TabHelper {
public:
    explicit TabChat(BrowserTab& tab) : tab_(tab) {}
    ~TabChat() override;
    TabChat(const TabChat&) = delete;
    TabChat& operator=(const TabChat&) = delete;

    static TabChat& of(BrowserTab& tab);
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
    BrowserTab& tab_;
    std::unique_ptr<ChatSession> chatGPTSearch_;
    // Goes before the chat it serves.
    std::shared_ptr<void> chatGPTSearchWiring_;
    std::unique_ptr<SideChatState> sideChat_;
    // Ends before the side chat it wires.
    std::shared_ptr<void> sideChatWiring_;
};

}  // namespace mirl
