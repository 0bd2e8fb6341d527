/*
 * Connects chats to their ChatGPT and Claude connections by replacing callbacks in the chat's
 * settings, so that readiness, account, models and effort are looked up at each call instead of
 * being copied once. The callbacks hold references to the accounts, which must therefore outlive
 * their use. A side chat gets the same preparation and then signal handlers that report its
 * provider's connection going and coming back; the returned watch owns those handlers together
 * with the ordinary chat watch.
 */
#include "core/app/ApplicationChats.h"

#include <gio/gio.h>

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatAccountWatch.h"
#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatModelChoice.h"
#include "core/ai/ChatSession.h"
#include "core/ai/ClaudeAccount.h"
#include "core/ai/SideChatState.h"
#include "core/app/BrowserApplication.h"
#include "core/base/Edition.h"
#include "core/base/GLibHandle.h"

namespace mirl {

std::unique_ptr<ChatGPTAccount> makeChatGPTAccount(BrowserApplication& application,
                                                   const std::string& connectionID, bool persistCredentials) {
    const BrowserEnvironment& environment = application.environment();
    // Without persistence the account gets a null keychain, so it has no login keyring to read or
    // write credentials in.
    ChatGPTAccountServices services{environment.mainQueue, environment.clock,
                                    persistCredentials ? &environment.keychain : nullptr,
                                    [&application](const std::string& url) {
                                        // The handler is looked up when a sign-in page is opened,
                                        // not when the account is made, so one installed in
                                        // between is still used.
                                        if (application.openChatGPTSignInPage)
                                            return application.openChatGPTSignInPage(url);
                                        return openInDefaultBrowser(application, url);
                                    },
                                    &environment.background};
    return std::make_unique<ChatGPTAccount>(persistCredentials, environment.defaults, connectionID,
                                            std::move(services));
}

std::shared_ptr<void> prepareApplicationChat(ChatSession& chat, ChatGPTAccounts& chatGPT,
                                             ClaudeAccount& claude) {
    // Only ChatGPT's parts: the other providers' states and the answer runner come with the
    // program's providers, which the chat looks up at each answer.
    ChatSessionSettings settings = chat.settings();
    // The capture copies the chat's present callback before the assignment replaces it, so the
    // other providers are still answered by it. An empty callback counts as not ready.
    settings.providerReady = [&chatGPT, others = settings.providerReady](
                                 AIProvider provider, const std::optional<std::string>& accountID) {
        if (provider != AIProvider::chatgpt) return others ? others(provider, accountID) : false;
        ChatGPTAccount& account = chatGPT.account(accountID);
        // While a disconnect is running the account counts as not ready, even if connected still
        // reads true.
        return account.connected.get() && !account.disconnecting.get();
    };
    // Copied out because settings is moved into the chat at the end. The copy is called anew in
    // each callback below, so whichever account it names at that moment is used.
    auto selectedAccount = settings.selectedAccountID;
    settings.currentAccount = [&chatGPT, selectedAccount]() -> ChatGPTAccount* {
        return &chatGPT.account(selectedAccount());
    };
    settings.currentAccountID = [&chatGPT, selectedAccount]() -> std::optional<std::string> {
        return chatGPT.account(selectedAccount()).connectionID;
    };
    settings.accountReasoningEffort = [&chatGPT, selectedAccount] {
        return chatGPT.account(selectedAccount()).reasoningEffort.get();
    };
    settings.accountModelID = [&chatGPT, selectedAccount, others = settings.accountModelID](
                                  AIProvider provider) -> std::optional<std::string> {
        if (provider != AIProvider::chatgpt) return others ? others(provider) : std::nullopt;
        return chatGPT.account(selectedAccount()).selectedModelID.get();
    };
    settings.models = [&chatGPT, selectedAccount, others = settings.models](AIProvider provider) {
        if (provider != AIProvider::chatgpt) return others ? others(provider) : std::vector<ChatModel>{};
        return chatGPT.account(selectedAccount()).models.get();
    };
    settings.savedModelName = [&claude](AIProvider provider, const std::string& modelID) {
        return rememberedChatModelName(claude.defaults, provider, modelID);
    };
    // Only ChatGPT's list says which models take images; the session owns these settings, so
    // the reference to it lasts as long as they do.
    settings.currentModelAcceptsImages = [&chat, &chatGPT, selectedAccount] {
        if (chat.currentProvider() != AIProvider::chatgpt) return false;
        std::optional<std::string> modelID = chat.chosenModelID();
        // During a search the running turn's own model decides, not the one now chosen: if the
        // turn runs on model A and the user picks B meanwhile, A is asked about images. If the
        // turn's node can't be found, the chosen model stands.
        if (chat.searching.get() && chat.activeTurnID.get()) {
            auto node = chat.nodes().find(*chat.activeTurnID.get());
            if (node != chat.nodes().end()) modelID = node->second.turn.modelID;
        }
        return chatGPT.account(selectedAccount()).modelAcceptsImages(modelID);
    };
    chat.setSettings(std::move(settings));
    return std::make_shared<ChatAccountWatch>(chat, &chatGPT.primary, &claude);
}

namespace {

// What a side chat follows of its connections, as long as the chat (its tab ends it first).
struct SideChatConnections {
    std::shared_ptr<void> chatWatch;
    std::vector<sigc::connection> connections;
    ~SideChatConnections() {
        // A sigc connection doesn't end with the object that holds it. Left connected, the
        // handlers would run later with a pointer to a chat that may be gone.
        for (auto& connection : connections) connection.disconnect();
    }
};

}  // namespace

std::shared_ptr<void> prepareApplicationSideChat(SideChatState& chat, ChatGPTAccount& primary,
                                                 ChatGPTAccounts& chatGPT, ClaudeAccount& claude) {
    auto watch = std::make_shared<SideChatConnections>();
    watch->chatWatch = prepareApplicationChat(chat.session, chatGPT, claude);
    SideChatState* state = &chat;
    // Tells at each signal whether the chat's chosen account is the primary one. With another
    // ChatGPT connection chosen, the primary's signals must leave the chat alone.
    auto usesPrimary = [state, &primary] { return state->session.settings().currentAccount() == &primary; };
    // Only the start of a disconnect is reported here. The flag falling back to false doesn't tell
    // how it ended; the connected handler below reports that.
    watch->connections.push_back(primary.disconnecting.changed().connect([state, &primary, usesPrimary] {
        if (primary.disconnecting.get() && usesPrimary()) state->providerDisconnected(AIProvider::chatgpt);
    }));
    watch->connections.push_back(primary.connected.changed().connect([state, &primary, usesPrimary] {
        if (!usesPrimary()) return;
        if (primary.connected.get())
            state->providerReconnected(AIProvider::chatgpt);
        else
            state->providerDisconnected(AIProvider::chatgpt);
    }));
    // This signal carries no account, so the state of the chosen one is read afresh. A change that
    // concerned another connection simply repeats the report for the chosen one.
    watch->connections.push_back(chatGPT.didChange.connect([state] {
        if (state->session.currentProvider() != AIProvider::chatgpt) return;
        ChatGPTAccount* account = state->session.settings().currentAccount();
        if (account && account->connected.get() && !account->disconnecting.get())
            state->providerReconnected(AIProvider::chatgpt);
        else
            state->providerDisconnected(AIProvider::chatgpt);
    }));
    watch->connections.push_back(claude.connected.changed().connect([state, &claude] {
        if (claude.connected.get())
            state->providerReconnected(AIProvider::claude);
        else
            state->providerDisconnected(AIProvider::claude);
    }));
    return watch;
}

bool openInDefaultBrowser(BrowserApplication& application, const std::string& url) {
    // The default browser is judged by the https handler, whatever the scheme of url; the launch
    // below goes by the scheme of url itself.
    auto browser = GObjectRef<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme("https"));
    const char* id = browser ? g_app_info_get_id(browser.get()) : nullptr;
    // Launching this program through the desktop would only send the page back here, so its own
    // desktop file id is ruled out. A browser without an id can't be matched to this program and
    // is launched.
    if (browser && !(id && std::string(id) == mainBundleIdentifier() + ".desktop"))
        return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
    return application.openInNewTabOfFocusedWindow(url);
}

}  // namespace mirl
