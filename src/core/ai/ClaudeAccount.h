#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatModel.h"
#include "core/ai/ChatProviders.h"
#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/network/HttpStream.h"

namespace mirl {

class Clock;
class Keychain;
class MainQueue;
class UserDefaults;

// The API origin the program speaks to unless "mirl.claude.apiOrigin" names another: https, or
// http on a loopback address only (the key is never sent in the clear over a network).
inline constexpr const char* claudeDefaultOrigin = "https://api.anthropic.com";
inline constexpr const char* claudeOriginKey = "mirl.claude.apiOrigin";
inline constexpr const char* claudeModelKey = "mirl.claude.model";
inline constexpr const char* claudeKeychainService = "app.quorvel.mirl.claude";
inline constexpr const char* claudeKeychainAccount = "api-key";
inline constexpr const char* claudeKeysPage = "https://console.anthropic.com/settings/keys";
inline constexpr const char* claudeAPIVersion = "2023-06-01";

// The origin a stored setting names, or the default for none or one that isn't allowed.
Url claudeAPIOrigin(const std::optional<std::string>& setting);

// The base of every Claude request: address, headers, time-outs.
struct ClaudeBaseRequest {
    Url url;
    std::vector<std::string> headers;
    double timeout = 60;
};

// The program's one connection to Claude by an API key that the user pasted in. The key lives
// in the login keyring (never in a file or a log); the models the key may use are fetched on
// demand. Used on the main thread.
class ClaudeAccount final : public ClaudeAnswering {
public:
    ClaudeAccount(bool persistCredentials, UserDefaults& defaults, Keychain& keychain, MainQueue& queue,
                  const Clock& clock);
    ~ClaudeAccount() override;

    const bool persistCredentials;
    UserDefaults& defaults;

    sigc::signal<void()> objectWillChange;
    // An API key is held.
    Published<bool> connected{objectWillChange, false};
    Published<std::vector<ChatModel>> models{objectWillChange, {}};
    Published<bool> checkingModels{objectWillChange, false};
    Published<std::optional<std::string>> selectedModelID{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};

    void connect(const std::string& apiKey);
    void disconnect();
    void loadModelsIfNeeded();
    void selectModel(const std::string& id);
    std::string selectedModelName() const;

    // Throws ChatGPTFailure when Claude is not connected.
    ClaudeBaseRequest makeRequest(const std::string& path) const;
    static std::string failureMessageFor(const std::exception_ptr& error);

    // ClaudeAnswering
    ChatCancel availableModel(const std::optional<std::string>& modelID,
                              ChatCompletion<ChatModel> done) override;
    ChatCancel answer(ClaudeAnswerRequest request, ChatCompletion<ChatDone> done) override;
    std::string failureMessage(const std::exception_ptr& error) const override {
        return failureMessageFor(error);
    }

    MainQueue& queue() const { return queue_; }
    const Clock& clock() const { return clock_; }

private:
    struct Catalogue;
    void requestModelPage(std::shared_ptr<Catalogue> catalogue);
    void endCatalogue(const Uuid& generation);
    void stopCatalogue();

    Keychain& keychain_;
    MainQueue& queue_;
    const Clock& clock_;
    std::optional<std::string> key_;
    Uuid generation_ = Uuid::make();
    std::shared_ptr<HttpStream> catalogueStream_;
    // Answers waiting for the running catalogue.
    std::vector<std::function<void()>> catalogueWaiters_;
    Lifetime<ClaudeAccount> lifetime_{this};
};

}  // namespace mirl
