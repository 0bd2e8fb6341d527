#pragma once

// The user's own ChatGPT connections: each account signs in through the browser (OAuth with
// PKCE over a loopback redirect), keeps its verified tokens in the login keyring, refreshes them
// before they expire, lists the models of the user's plan and answers through the Responses API.
// Everything is used on the main thread; superseded work is recognised by the account's
// generation, which every sign-in, cancel and disconnect replaces.

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatGPTCredentials.h"
#include "core/ai/ChatGPTEndpoints.h"
#include "core/ai/ChatGPTLoopback.h"
#include "core/ai/ChatModel.h"
#include "core/ai/ChatProviders.h"
#include "core/ai/ClaudeAccount.h"
#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/network/HttpStream.h"

namespace mirl {

class BackgroundQueue;
class Clock;
class Keychain;
class MainQueue;
class UserDefaults;

constexpr const char* chatGPTKeychainService = "app.quorvel.mirl.chatgpt";
constexpr const char* chatGPTConnectYourAccountMessage = "connect your ChatGPT account to ask mirl.";
constexpr const char* chatGPTUnlistedModelMessage =
    "the selected model isn’t listed in this ChatGPT account’s available models. choose an available model "
    "or "
    "refresh the list.";

// What an account runs on. The keychain is none for an account that keeps its registration in
// memory only; `open` shows the sign-in page in the user's browser. With a background queue the
// stored connection is read there (a locked keyring asks for the password, which must not hold
// the main thread); without one, at once.
struct ChatGPTAccountServices {
    MainQueue& queue;
    Clock& clock;
    Keychain* keychain = nullptr;
    ChatGPTPageOpener open;
    BackgroundQueue* background = nullptr;
};

// The keyring account name of a connection: "registration" for the primary one.
std::string chatGPTKeychainAccount(const std::string& connectionID);

class ChatGPTAccount {
public:
    ChatGPTAccount(bool persistCredentials, UserDefaults& defaults, std::string connectionID,
                   ChatGPTAccountServices services,
                   std::optional<ChatGPTRegistration> registration = std::nullopt);
    ~ChatGPTAccount();
    ChatGPTAccount(const ChatGPTAccount&) = delete;
    ChatGPTAccount& operator=(const ChatGPTAccount&) = delete;

    const bool persistCredentials;
    UserDefaults& defaults;
    const std::string connectionID;

    sigc::signal<void()> objectWillChange;
    Published<std::optional<std::string>> email{objectWillChange, std::nullopt};
    Published<bool> connected{objectWillChange, false};
    Published<bool> connecting{objectWillChange, false};
    Published<bool> disconnecting{objectWillChange, false};
    Published<std::vector<ChatModel>> models{objectWillChange, {}};
    Published<std::optional<std::string>> selectedModelID{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> reasoningEffort{objectWillChange, std::nullopt};
    Published<bool> checkingModels{objectWillChange, false};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<bool> showPlanWelcome{objectWillChange, false};
    // The stored connection is being read from the login keyring: the account shows signed out
    // until it arrives, and what needs it waits.
    Published<bool> restoring{objectWillChange, false};

    const std::optional<ChatGPTRegistration>& registration() const { return registration_; }
    bool needsSignIn() const;
    const ChatModel* selectedModel() const;
    ChatGPTEndpoints endpoints() const;

    // Starts the sign-in in the browser (the given opener, else the account's own).
    void connect(ChatGPTPageOpener open = {});
    void cancelConnect();
    void disconnect();
    void selectModel(const std::string& id);
    // Hides the plan notice for good.
    void dismissPlanWelcome();
    // Deletes the keyring item of a signed-out connection; false when it is signed in or the
    // keyring refused.
    bool removeStoredRegistration();

    // The access token of usable credentials, refreshed first when 90 seconds or less remain;
    // callers during a refresh share it.
    ChatCancel validCredentials(ChatCompletion<std::string> done);
    void loadModelsIfNeeded();
    std::optional<std::string> defaultModelID() const;
    // Whether the model a chat names (the default placeholder meaning the account's default)
    // takes images, as the account's list says; a model it doesn't list is judged as the
    // account's chosen one.
    bool modelAcceptsImages(const std::optional<std::string>& modelID) const;
    ChatCancel availableModel(const std::optional<std::string>& id, ChatCompletion<ChatModel> done);
    ChatCancel defaultModel(ChatCompletion<ChatModel> done);
    ChatCancel answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done);
    std::string failureMessage(const std::exception_ptr& error) const;

    // One small request of this connection: the body of a 2xx reply under 2,000,000 bytes,
    // else the failure. The reply is cut as it arrives once it grows past that.
    std::shared_ptr<HttpStream> send(HttpStreamRequest request, ChatCompletion<std::string> done);

    // The generation now; tests see superseded work with it.
    const Uuid& generation() const { return generation_; }

private:
    void restored(std::optional<std::string> stored, bool unreadable);
    // Runs `start` once the stored connection has been read; `cancelled` answers a caller that
    // cancels before that.
    ChatCancel afterRestore(std::function<ChatCancel()> start, std::function<void()> cancelled);
    void publishRegistration();
    void saveRegistration(const ChatGPTRegistration& registration);
    void finishConnecting(const Uuid& generation);
    void connectionFailed(const Uuid& generation, std::exception_ptr error);
    void authorized(const Uuid& generation, const ChatGPTSignInAttempt& attempt,
                    const std::string& redirectURL, const ChatGPTAuthorization& authorization);
    void exchanged(const Uuid& generation, const ChatGPTSignInAttempt& attempt,
                   const ChatGPTAuthorization& authorization, const JsonValue& tokens,
                   const std::string& keySet);
    void requestTokens(std::map<std::string, std::string> form, ChatCompletion<JsonValue> done,
                       std::shared_ptr<HttpStream>& held);
    void fetchKeySet(ChatCompletion<std::string> done, std::shared_ptr<HttpStream>& held);
    void startRefresh();
    void refreshEnded(ChatReply<ChatGPTRegistration> reply);
    void signOut(bool refreshPending, const Uuid& generation);
    void revoke(const ChatGPTRegistration& registration, const Uuid& generation);
    void localSignOut(std::optional<ChatGPTRegistration> registration, const Uuid& generation,
                      bool unconfirmed);
    void refreshModels();
    void catalogEnded();
    void cancelCatalog();

    MainQueue& queue_;
    Clock& clock_;
    Keychain* keychain_;
    ChatGPTPageOpener open_;
    std::optional<ChatGPTRegistration> registration_;
    Uuid generation_ = Uuid::make();
    std::unique_ptr<ChatGPTLoopback> loopback_;
    std::shared_ptr<HttpStream> connectStream_;
    bool refreshRunning_ = false;
    std::shared_ptr<HttpStream> refreshStream_;
    std::vector<ChatCompletion<ChatGPTRegistration>> refreshWaiters_;
    std::optional<ChatGPTRegistration> refreshedForSignOut_;
    std::shared_ptr<HttpStream> signOutStream_;
    bool catalogRunning_ = false;
    Uuid catalogGeneration_;
    std::shared_ptr<HttpStream> catalogStream_;
    std::vector<std::function<void()>> catalogWaiters_;
    std::vector<std::function<void()>> restoreWaiters_;
    Lifetime<ChatGPTAccount> lifetime_{this};
};

// Every ChatGPT connection of the program: the primary account first, then the connections the
// user added ("mirl.chatgpt.connections"). It is the program's ChatGPT for chats: each request
// goes to the account of its connection id.
class ChatGPTAccounts final : public ChatGPTAnswering {
public:
    using AccountMaker = std::function<std::unique_ptr<ChatGPTAccount>(const std::string& id, bool persist)>;
    ChatGPTAccounts(ChatGPTAccount& primary, UserDefaults& defaults, MainQueue& queue,
                    AccountMaker makeAccount);
    ~ChatGPTAccounts() override;

    ChatGPTAccount& primary;
    UserDefaults& defaults;

    sigc::signal<void()> objectWillChange;
    // After any account changed (one main-queue turn later) and after a removal.
    sigc::signal<void()> didChange;

    std::vector<ChatGPTAccount*> accounts() const;
    // The connection of that id (a placeholder that never signs in for an unknown one); without
    // an id, the first connected account, else the primary.
    ChatGPTAccount& account(const std::optional<std::string>& id);
    void add();
    bool remove(ChatGPTAccount& account);

    // ChatGPTAnswering
    ChatCancel defaultModel(const std::optional<std::string>& accountID,
                            ChatCompletion<ChatModel> done) override;
    ChatCancel availableModel(const std::optional<std::string>& accountID,
                              const std::optional<std::string>& modelID,
                              ChatCompletion<ChatModel> done) override;
    ChatCancel validCredentials(const std::optional<std::string>& accountID,
                                ChatCompletion<std::string> done) override;
    std::vector<ChatModel> models(const std::optional<std::string>& accountID) const override;
    ChatCancel answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) override;
    std::string failureMessage(const std::optional<std::string>& accountID,
                               const std::exception_ptr& error) const override;
    void connectionExpired(const std::optional<std::string>& accountID) override;

private:
    void observeAccounts();
    void storeIDs();

    MainQueue& queue_;
    AccountMaker makeAccount_;
    std::vector<std::unique_ptr<ChatGPTAccount>> added_;
    std::map<std::string, std::unique_ptr<ChatGPTAccount>> missing_;
    std::vector<sigc::connection> observations_;
    Lifetime<ChatGPTAccounts> lifetime_{this};
};

}  // namespace mirl
