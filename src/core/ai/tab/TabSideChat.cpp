/*
 * Builds a tab's side chat and connects it to the tab and its window. makeTabSideChat gives the
 * SideChatState a TabSideChatLink for questions about the tab, settings for its session and a
 * function that starts answers. All of these hold the tab weakly and lock it on each call, so they
 * can outlive it and then answer with none, false or a cancellation. The queue and clock are plain
 * references and must outlive the chat.
 */
#include "core/ai/tab/TabSideChat.h"

#include <algorithm>
#include <utility>

#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatArchive.h"
#include "core/ai/ChatOwnerSettings.h"
#include "core/ai/SideChatAccess.h"
#include "core/base/Clock.h"
#include "core/tabs/BrowserTab.h"
#include "core/ai/tab/TabChat.h"
#include "core/ai/tab/TabChatCaptureService.h"
#include "core/ai/tab/TabChatContextReading.h"
#include "core/ai/tab/TabChatHost.h"
#include "core/ai/tab/TabChatTargets.h"
#include "core/tabs/TabHost.h"

namespace mirl {

namespace {

// Looks everything up afresh on each call, so a change of window, page or preferences shows at the
// next question. Calls that go through host or chatHost treat a disposed tab like one that is
// gone.
class TabSideChatLink final : public SideChatTab {
public:
    TabSideChatLink(BrowserTab& tab, MainQueue& queue, const Clock& clock)
        : tab_(tab.weakHandle()), queue_(queue), clock_(clock) {}

    bool alive() const override {
        auto tab = tab_.lock();
        return tab && !tab->isDisposed.get();
    }
    bool hasWindow() const override { return host() != nullptr; }
    bool showsWebPage() const override {
        auto tab = tab_.lock();
        return tab && tab->page.get() == BrowserPage::web;
    }
    std::optional<std::string> url() const override {
        auto tab = tab_.lock();
        if (!tab || !tab->url.get()) return std::nullopt;
        return tab->url.get()->absoluteString();
    }
    // A tab that is gone gives a default Uuid, as does profileID, so compare the result only while
    // alive() holds.
    Uuid navigationID() const override {
        auto tab = tab_.lock();
        return tab ? tab->currentNavigation.id : Uuid();
    }
    Uuid profileID() const override {
        auto tab = tab_.lock();
        return tab ? tab->profileID : Uuid();
    }
    // False also stands for a tab that is gone or has no store.
    bool privateProfile() const override {
        auto tab = tab_.lock();
        TabHost* store = host();
        return tab && store && store->profile(tab->profileID).privateMode;
    }
    std::optional<TabChatTarget> captureTarget() const override {
        auto tab = tab_.lock();
        return tab ? tabChatTarget(*tab) : std::nullopt;
    }
    // The pointer leads into the store's own preferences and is null without a store. Use it at
    // once rather than keeping it, as nothing here extends the store's life.
    const BrowserPreferences* preferences() const override {
        TabHost* store = host();
        return store ? &store->preferences() : nullptr;
    }
    void setPreferences(BrowserPreferences preferences) override {
        if (TabChatHost* chats = chatHost()) chats->setPreferences(std::move(preferences));
    }
    SideChatAccess* access() override {
        TabChatHost* chats = chatHost();
        return chats ? chats->sideChatAccess() : nullptr;
    }
    // False means nothing was started and `done` won't be called. After true, `done` belongs to
    // the archive's save, which gets it with the turns.
    bool archive(const Uuid& id, const Uuid& profileID, const std::vector<ChatTurn>& turns,
                 std::function<void(std::exception_ptr)> done) override {
        TabChatHost* chats = chatHost();
        ChatArchive* archive = chats ? chats->savedChats() : nullptr;
        if (!archive) return false;
        archive->save(id, profileID, turns, std::move(done));
        return true;
    }
    void scheduleSave() override {
        if (TabChatHost* chats = chatHost()) chats->scheduleSave();
    }
    MainQueue& mainQueue() override { return queue_; }

    // The result follows the order of the windows' tabs, not of `ids`, and a repeated id counts
    // once: {B, A, B} with A open before B gives {A, B}. Tabs that were closed, left the web page
    // or have another profile drop out.
    std::vector<Uuid> attachedTabs(const std::vector<Uuid>& ids) const override {
        auto tab = tab_.lock();
        TabChatHost* chats = chatHost();
        std::vector<Uuid> kept;
        if (!tab || !chats) return kept;
        for (const auto& other : chats->everyWindowTab())
            if (std::find(ids.begin(), ids.end(), other->id) != ids.end() &&
                other->profileID == tab->profileID && other->page.get() == BrowserPage::web &&
                !other->isDisposed.get())
                kept.push_back(other->id);
        return kept;
    }

    void readPage(const std::optional<Uuid>& tabID, const std::optional<std::string>& selection,
                  const std::optional<std::string>& question, PageRead done) override {
        std::shared_ptr<BrowserTab> tab = tab_.lock();
        // No id means the chat's own tab. That tab must still exist even to read another one, and
        // an id with no open tab gives null, which ends as cancelled below.
        if (tab && tabID) tab = findTab(*tabID);
        if (!tab || tab->isDisposed.get()) return done(ChatReply<TabChatContext>::failure(cancelled()));
        // Asks the host of the tab being read, which may be in another window than the chat's own.
        TabChatHost* chats = TabChat::hostOf(*tab);
        BackgroundQueue* background = chats ? chats->backgroundQueue() : nullptr;
        // The queue is needed up front because PageContextServices holds a reference to it,
        // although just PDF tabs put work on it.
        if (!background) return done(ChatReply<TabChatContext>::failure(cancelled()));
        readTabChatContext(
            *tab, selection, question, PageContextServices{*background, queue_, clock_},
            [done](std::optional<TabChatContext> context, std::exception_ptr failure) {
                // A reply without context and without failure is passed on as a cancellation, so
                // the success branch can rely on a context.
                if (failure || !context)
                    return done(ChatReply<TabChatContext>::failure(failure ? failure : cancelled()));
                done(ChatReply<TabChatContext>::success(std::move(*context)));
            });
    }

    void readSelection(std::function<void(std::optional<std::string>)> done) override {
        auto tab = tab_.lock();
        if (!tab || tab->isDisposed.get()) return done(std::nullopt);
        readTabSelection(*tab, std::move(done));
    }

private:
    static std::exception_ptr cancelled() { return std::make_exception_ptr(ChatCancelled()); }

    // host and chatHost return raw pointers after their lock on the tab has ended, so callers use
    // them within the same call and don't store them.
    TabHost* host() const {
        auto tab = tab_.lock();
        return tab && !tab->isDisposed.get() ? tab->store() : nullptr;
    }
    TabChatHost* chatHost() const {
        auto tab = tab_.lock();
        return tab && !tab->isDisposed.get() ? TabChat::hostOf(*tab) : nullptr;
    }
    // Returns a shared pointer of its own, which keeps the found tab alive after the temporary
    // list is destroyed.
    std::shared_ptr<BrowserTab> findTab(const Uuid& id) const {
        if (TabChatHost* chats = chatHost())
            for (auto& other : chats->everyWindowTab())
                if (other->id == id) return other;
        return nullptr;
    }

    std::weak_ptr<BrowserTab> tab_;
    MainQueue& queue_;
    const Clock& clock_;
};

}  // namespace

std::unique_ptr<SideChatState> makeTabSideChat(BrowserTab& tab, MainQueue& queue, const Clock& clock) {
    auto weak = tab.weakHandle();
    PreferencesSource preferences = [weak]() -> const BrowserPreferences* {
        auto tab = weak.lock();
        return tab && tab->store() && !tab->isDisposed.get() ? &tab->store()->preferences() : nullptr;
    };
    // A password-guarded side chat answers only while its lock is open.
    auto usable = [weak] {
        // Without a required password an existing tab with a store is enough. With one, a missing
        // host or access object counts as locked, so the answer is false unless `unlocked` is set.
        auto tab = weak.lock();
        if (!tab || !tab->store() || tab->isDisposed.get()) return false;
        if (!tab->store()->preferences().effectiveRequireSideChatPassword()) return true;
        TabChatHost* chats = TabChat::hostOf(*tab);
        SideChatAccess* access = chats ? chats->sideChatAccess() : nullptr;
        return access && access->unlocked.get();
    };
    // Called at each use instead of once, so providers that change while the chat is open are
    // picked up.
    auto providers = [weak]() -> ChatProviders {
        auto tab = weak.lock();
        TabChatHost* chats = tab && !tab->isDisposed.get() ? TabChat::hostOf(*tab) : nullptr;
        return chats ? chats->chatProviders() : ChatProviders{};
    };
    ChatSessionSettings settings = withProviderStates(sideChatSettings(preferences, usable), providers);
    // The flag is true when the tab is gone or disposed before a capture starts. A capture that
    // was tried and failed gives none with false, and its exception, with the text in it, is
    // dropped here.
    settings.capturePage = [weak, &queue, &clock](const TabChatTarget& target,
                                                  std::function<void(const ChatCaptureOutcome&)> done) {
        auto tab = weak.lock();
        if (!tab || tab->isDisposed.get()) return done(ChatCaptureOutcome{std::nullopt, true});
        captureChatTab(*tab, target, queue, clock,
                       [done](std::optional<TabChatCapture> capture, std::exception_ptr) {
                           done(ChatCaptureOutcome{std::move(capture), false});
                       });
    };
    return std::make_unique<SideChatState>(std::make_unique<TabSideChatLink>(tab, queue, clock),
                                           std::move(settings),
                                           [providers](ChatSession& session, const ChatAnswerStart& start) {
                                               // A runner is made for each answer from the
                                               // providers of that moment; for a tab that is gone
                                               // it gets an empty ChatProviders.
                                               return chatAnswerRunner(providers())(session, start);
                                           });
}

}  // namespace mirl
