#include "core/ai/tab/TabChat.h"

#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatOwnerSettings.h"
#include "core/ai/tab/TabChatHost.h"
#include "core/ai/tab/TabSideChat.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

TabChat::~TabChat() = default;

TabChat& TabChat::attach(BrowserTab& tab, TabChatHost& host) {
    return tab.features().add(std::make_unique<TabChat>(tab, host));
}

TabChat& TabChat::of(const BrowserTab& tab) { return *tab.features().chat(); }

TabChatHost* TabChat::hostOf(const BrowserTab& tab) {
    TabChat* chat = tab.features().chat();
    return chat ? chat->host() : nullptr;
}

TabChatHost* TabChat::host() const { return tab_.store() ? &host_ : nullptr; }

ChatSession* TabChat::existingChatGPTSearchOf(const BrowserTab& tab) {
    auto* chat = tab.features().chat();
    return chat ? chat->existingChatGPTSearch() : nullptr;
}

SideChatState* TabChat::existingSideChatOf(const BrowserTab& tab) {
    auto* chat = tab.features().chat();
    return chat ? chat->existingSideChat() : nullptr;
}

ChatSession& TabChat::chatGPTSearch() {
    if (!chatGPTSearch_) {
        // The choices are read fresh through the tab, none once it has gone.
        // The providers too, so a chat answers with what the program has when it asks.
        auto providers = [weak = tab_.weakHandle()]() -> ChatProviders {
            auto tab = weak.lock();
            TabChatHost* host = tab && !tab->isDisposed ? hostOf(*tab) : nullptr;
            return host ? host->chatProviders() : ChatProviders{};
        };
        chatGPTSearch_ = std::make_unique<ChatSession>(
            withProviderStates(pageChatSettings([weak = tab_.weakHandle()]() -> const BrowserPreferences* {
                                   auto tab = weak.lock();
                                   return tab && tab->store() && !tab->isDisposed ? &tab->store()->preferences()
                                                                                  : nullptr;
                               }),
                               providers),
            [providers](ChatSession& session, const ChatAnswerStart& start) {
                return chatAnswerRunner(providers())(session, start);
            });
        // The ChatGPT connections' own choices for this chat, kept as long as it.
        if (TabChatHost* host = this->host()) chatGPTSearchWiring_ = host->prepareChat(*chatGPTSearch_);
    }
    return *chatGPTSearch_;
}

SideChatState& TabChat::sideChat() {
    if (!sideChat_) {
        sideChat_ = makeTabSideChat(tab_, tab_.mainQueue(), tab_.clock());
        if (TabChatHost* host = this->host()) sideChatWiring_ = host->prepareSideChat(*sideChat_);
    }
    return *sideChat_;
}

void TabChat::loadStarted(const Url&) {
    if (auto search = std::move(chatGPTSearch_)) search->startNewChat();
    pageChanged();
}

void TabChat::pageChanged() {
    if (sideChat_) sideChat_->pageChanged();
}

void TabChat::tabDisposing() {
    if (!sideChat_ || !tab_.store()) return;
    TabChatHost* host = this->host();
    auto show = host ? host->laterError() : nullptr;
    sideChat_->saveChat([chat = sideChat_.get(), show, weak = tab_.weakHandle()](bool kept) {
        if (kept || !show) return;
        // The chat's reason while the tab still has that chat, else the general one: the chat goes
        // with the tab's disposal, and the tab may outlive it.
        auto tab = weak.lock();
        bool live = tab && TabChat::existingSideChatOf(*tab) == chat;
        show(live && chat->error.get() ? *chat->error.get() : std::string(SideChatState::saveFailedPrefix));
    });
}

void TabChat::tabDisposed() {
    sideChatWiring_.reset();
    if (auto chat = std::move(sideChat_)) chat->stop();
    if (auto search = std::move(chatGPTSearch_)) search->startNewChat();
}

}  // namespace mirl
