#include "core/ai/AIAccounts.h"

#include <algorithm>

#include "core/ai/ChatGPTAnswerLoop.h"
#include "core/ai/ChatGPTConnectionPanel.h"
#include "core/ai/ChatGPTFailures.h"
#include "core/ai/ChatGPTRequestBody.h"
#include "core/ai/ChatGPTSignIn.h"
#include "core/ai/ChatModelChoice.h"
#include "core/ai/ProviderTexts.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/Keychain.h"
#include "core/base/MainQueue.h"
#include "core/base/UserDefaults.h"

namespace mirl {

namespace {

constexpr double accountRefreshMargin = 90;
constexpr std::size_t accountSmallReplyLimit = 2'000'000;
constexpr const char* accountInterruptedText = "the answer was interrupted. retry this answer.";
constexpr const char* accountKeyringUnreadableText =
    "Mirl couldn’t read its ChatGPT connection from the login keyring. try connecting again.";
constexpr const char* accountKeyringNotClearedText =
    "Mirl couldn’t clear its ChatGPT credentials from the login keyring. try disconnecting again.";
constexpr const char* accountKeyringNotRemovedText =
    "couldn’t remove this ChatGPT connection from the login keyring. try again.";
constexpr const char* accountRevocationUnconfirmedText =
    "signed out on this computer. remote revocation wasn’t confirmed; disconnect Mirl in ChatGPT manage "
    "usage.";
constexpr const char* accountPlanUsageText =
    "ChatGPT plan usage wasn’t enabled. connect again and allow Mirl to use your plan.";
constexpr const char* accountPlanWelcomeKey = "mirl.chatgpt.planWelcome";
constexpr const char* accountConnectionsKey = "mirl.chatgpt.connections";
constexpr const char* accountFallbackModelID = "gpt-6-zadu";

std::exception_ptr accountFailure(const char* text) {
    return std::make_exception_ptr(ChatGPTFailure::message(text));
}

template <class T>
ChatReply<T> accountFailed(std::exception_ptr error) {
    return ChatReply<T>::failure(std::move(error));
}

// A wait for the stored connection that its caller cancelled answers as cancelled.
template <class T>
std::function<void()> answerCancelled(std::shared_ptr<ChatCompletion<T>> held) {
    return [held] {
        if (auto done = std::exchange(*held, nullptr))
            done(accountFailed<T>(std::make_exception_ptr(ChatCancelled())));
    };
}

bool accountIsCancellation(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ChatCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

std::string accountModelKey(const std::optional<ChatGPTRegistration>& registration) {
    return "mirl.chatgpt.model." +
           (registration && registration->subject ? *registration->subject : "default");
}

HttpStreamRequest accountSmallRequest(const std::string& method, const std::string& url, double timeout) {
    HttpStreamRequest request;
    request.method = method;
    request.url = *Url::parse(url);
    request.idleTimeout = timeout;
    request.totalTimeout = 240;
    return request;
}

// The accountFailure a non-2xx reply stands for, its code and parameter read from the error body.
ChatGPTFailure accountRemoteFailure(int status, const std::string& body,
                                    const std::optional<std::string>& requestID) {
    ChatGPTFailure::Remote remote;
    remote.status = status;
    remote.requestID = requestID;
    try {
        JsonValue value = parseJson(body);
        if (const JsonValue* error = value.isObject() ? value.find("error") : nullptr) {
            if (error->isString()) {
                remote.code = error->asString();
            } else if (error->isObject()) {
                if (const std::string* code = stringMember(*error, "code")) remote.code = *code;
                if (const std::string* param = stringMember(*error, "param")) remote.param = *param;
            }
        }
    } catch (const JsonError&) {
    }
    return ChatGPTFailure::remote(std::move(remote));
}

}  // namespace

std::string chatGPTKeychainAccount(const std::string& connectionID) {
    return connectionID == "primary" ? "registration" : "registration." + connectionID;
}

// ---- the account ----

ChatGPTAccount::ChatGPTAccount(bool persistCredentials, UserDefaults& defaults, std::string connectionID,
                               ChatGPTAccountServices services,
                               std::optional<ChatGPTRegistration> registration)
    : persistCredentials(persistCredentials),
      defaults(defaults),
      connectionID(std::move(connectionID)),
      queue_(services.queue),
      clock_(services.clock),
      keychain_(services.keychain),
      open_(std::move(services.open)),
      registration_(std::move(registration)) {
    if (persistCredentials && !registration_ && keychain_ && services.background) {
        restoring = true;
        services.background->run([keychain = keychain_, account = chatGPTKeychainAccount(this->connectionID),
                                  &queue = queue_, weak = lifetime_.weak()] {
            std::optional<std::string> stored;
            bool unreadable = false;
            try {
                stored = keychain->read(chatGPTKeychainService, account);
            } catch (...) {
                unreadable = true;
            }
            queue.post([weak, stored = std::move(stored), unreadable]() mutable {
                if (auto* self = Lifetime<ChatGPTAccount>::get(weak))
                    self->restored(std::move(stored), unreadable);
            });
        });
        publishRegistration();
        return;
    }
    if (persistCredentials && !registration_ && keychain_) {
        try {
            restored(keychain_->read(chatGPTKeychainService, chatGPTKeychainAccount(this->connectionID)),
                     false);
        } catch (...) {
            restored(std::nullopt, true);
        }
        return;
    }
    publishRegistration();
    selectedModelID = defaults.string(accountModelKey(registration_));
}

void ChatGPTAccount::restored(std::optional<std::string> stored, bool unreadable) {
    try {
        if (stored) registration_ = decodeRegistration(*stored);
    } catch (...) {
        unreadable = true;
    }
    if (unreadable) {
        registration_.reset();
        error = std::optional<std::string>(accountKeyringUnreadableText);
    }
    publishRegistration();
    selectedModelID = defaults.string(accountModelKey(registration_));
    restoring = false;
    for (auto& waiter : std::exchange(restoreWaiters_, {})) waiter();
}

ChatCancel ChatGPTAccount::afterRestore(std::function<ChatCancel()> start, std::function<void()> cancelled) {
    struct Wait {
        bool cancelled = false;
        ChatCancel cancel;
    };
    auto wait = std::make_shared<Wait>();
    restoreWaiters_.push_back([wait, start = std::move(start)] {
        if (!wait->cancelled) wait->cancel = start();
    });
    return [wait, cancelled = std::move(cancelled)] {
        if (wait->cancelled) return;
        wait->cancelled = true;
        if (auto cancel = std::move(wait->cancel)) {
            cancel();
        } else if (cancelled) {
            cancelled();
        }
    };
}

ChatGPTAccount::~ChatGPTAccount() {
    lifetime_.end();
    for (auto* stream : {&connectStream_, &refreshStream_, &signOutStream_, &catalogStream_})
        if (*stream) (*stream)->cancel();
}

ChatGPTEndpoints ChatGPTAccount::endpoints() const { return ChatGPTEndpoints::fromDefaults(defaults); }

bool ChatGPTAccount::needsSignIn() const {
    return !connected.get() && !connecting.get() && !disconnecting.get() &&
           (!registration_ || !registration_->credentials);
}

const ChatModel* ChatGPTAccount::selectedModel() const {
    if (!selectedModelID.get()) return nullptr;
    for (const auto& model : models.get())
        if (model.id == *selectedModelID.get()) return &model;
    return nullptr;
}

void ChatGPTAccount::publishRegistration() {
    email = registration_ ? registration_->email : std::nullopt;
    connected = registration_ && registration_->credentials &&
                registration_->credentials->hasScope(chatGPTDirectScope);
}

void ChatGPTAccount::saveRegistration(const ChatGPTRegistration& registration) {
    if (!persistCredentials || !keychain_) return;
    try {
        keychain_->save(chatGPTKeychainService, chatGPTKeychainAccount(connectionID),
                        encodeRegistration(registration));
    } catch (const KeychainError&) {
        throw ChatGPTFailure::message(chatGPTSignInFailedMessage);
    }
}

void ChatGPTAccount::selectModel(const std::string& id) {
    const ChatModel* chosen = nullptr;
    for (const auto& model : models.get())
        if (model.id == id && !chosen) chosen = &model;
    if (!chosen || disconnecting.get()) return;
    const auto efforts = chosen->reasoningEfforts;
    selectedModelID = std::optional<std::string>(id);
    if (!reasoningEffort.get() ||
        std::find(efforts.begin(), efforts.end(), *reasoningEffort.get()) == efforts.end())
        reasoningEffort = std::nullopt;
    defaults.setString(accountModelKey(registration_), id);
    error = std::nullopt;
}

void ChatGPTAccount::dismissPlanWelcome() {
    showPlanWelcome = false;
    defaults.setBool(accountPlanWelcomeKey, true);
}

std::string ChatGPTAccount::failureMessage(const std::exception_ptr& problem) const {
    try {
        if (problem) std::rethrow_exception(problem);
    } catch (const ChatGPTFailure& f) {
        return f.what();
    } catch (...) {
    }
    if (auto network = networkFailureMessage(problem, "ChatGPT")) return *network;
    return "couldn’t reach ChatGPT. check your connection and try again.";
}

std::shared_ptr<HttpStream> ChatGPTAccount::send(HttpStreamRequest request,
                                                 ChatCompletion<std::string> done) {
    struct Reply {
        int status = 0;
        std::optional<std::string> requestID;
        std::string body;
        bool over = false;
        ChatCompletion<std::string> done;
        std::weak_ptr<HttpStream> stream;
        void finish(ChatReply<std::string> reply) {
            if (auto d = std::move(done)) {
                done = nullptr;
                if (auto s = stream.lock()) s->cancel();
                d(std::move(reply));
            }
        }
        void conclude() {
            if (status < 200 || status > 299)
                return finish(accountFailed<std::string>(
                    std::make_exception_ptr(accountRemoteFailure(status, body, requestID))));
            if (over) return finish(accountFailed<std::string>(accountFailure(accountInterruptedText)));
            finish(ChatReply<std::string>::success(std::move(body)));
        }
    };
    auto reply = std::make_shared<Reply>();
    reply->done = std::move(done);
    auto stream = HttpStream::start(
        queue_, std::move(request),
        {[reply](const HttpStreamHead& head) {
             reply->status = head.status;
             if (const std::string* id = head.header("x-request-id")) reply->requestID = *id;
         },
         [reply](std::string_view bytes) {
             // Kept no further than the limit: what lies beyond it is never held.
             if (reply->body.size() + bytes.size() >= accountSmallReplyLimit) {
                 reply->over = true;
                 return reply->conclude();
             }
             reply->body += bytes;
         },
         [reply](std::exception_ptr problem) {
             if (problem) return reply->finish(accountFailed<std::string>(withNetworkState(problem)));
             reply->conclude();
         }});
    reply->stream = stream;
    return stream;
}

void ChatGPTAccount::requestTokens(std::map<std::string, std::string> form, ChatCompletion<JsonValue> done,
                                   std::shared_ptr<HttpStream>& held) {
    HttpStreamRequest request =
        accountSmallRequest("POST", endpoints().authOrigin + "/api/accounts/oauth/token", 60);
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.body = formURLEncoded(form);
    held = send(std::move(request), [done = std::move(done)](ChatReply<std::string> reply) {
        if (!reply.succeeded()) return done(accountFailed<JsonValue>(reply.error()));
        try {
            JsonValue value = parseJson(reply.value());
            // A reply that isn't JSON is no connection fault: the sign-in just couldn't be verified.
            if (!value.isObject()) throw ChatGPTFailure::message(chatGPTSignInFailedMessage);
            done(ChatReply<JsonValue>::success(std::move(value)));
        } catch (const JsonError&) {
            done(accountFailed<JsonValue>(accountFailure(chatGPTSignInFailedMessage)));
        } catch (...) {
            done(accountFailed<JsonValue>(std::current_exception()));
        }
    });
}

void ChatGPTAccount::fetchKeySet(ChatCompletion<std::string> done, std::shared_ptr<HttpStream>& held) {
    held = send(accountSmallRequest("GET", endpoints().authOrigin + "/.well-known/jwks.json", 60),
                std::move(done));
}

// ---- connecting ----

void ChatGPTAccount::connect(ChatGPTPageOpener open) {
    if (restoring.get()) {
        restoreWaiters_.push_back([this, open = std::move(open)]() mutable { connect(std::move(open)); });
        return;
    }
    if (connecting.get() || disconnecting.get()) return;
    cancelCatalog();
    models = std::vector<ChatModel>{};
    const Uuid generation = Uuid::make();
    generation_ = generation;
    error = std::nullopt;
    connecting = true;
    ChatGPTSignInAttempt attempt;
    try {
        attempt = ChatGPTSignInAttempt::make(clock_.now());
    } catch (...) {
        return connectionFailed(generation, std::current_exception());
    }
    loopback_ = std::make_unique<ChatGPTLoopback>(attempt, registration_, queue_, clock_);
    const ChatGPTEndpoints where = endpoints();
    ChatGPTLoopback& loopback = *loopback_;
    loopback.authorize(
        where.authOrigin, where.apiBase(), chatGPTHostID(defaults), open ? open : open_,
        [weak = lifetime_.weak(), generation, attempt, &loopback](ChatReply<ChatGPTAuthorization> reply) {
            ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
            if (!self || self->generation_ != generation) return;
            if (!reply.succeeded()) return self->connectionFailed(generation, reply.error());
            const std::string redirect = loopback.redirectURL().value_or("");
            // The listener is done; it goes on a later turn, as it is still on the stack.
            self->queue_.post([held = std::shared_ptr<ChatGPTLoopback>(std::move(self->loopback_))] {});
            self->authorized(generation, attempt, redirect, reply.value());
        });
}

void ChatGPTAccount::authorized(const Uuid& generation, const ChatGPTSignInAttempt& attempt,
                                const std::string& redirectURL, const ChatGPTAuthorization& authorization) {
    ChatGPTRegistration kept{authorization.clientID, std::nullopt, std::nullopt, std::nullopt};
    if (registration_) {
        kept.subject = registration_->subject;
        kept.email = registration_->email;
        kept.credentials = registration_->credentials;
    }
    try {
        saveRegistration(kept);
    } catch (...) {
        return connectionFailed(generation, std::current_exception());
    }
    registration_ = kept;
    std::map<std::string, std::string> form{
        {"grant_type", "authorization_code"}, {"client_id", authorization.clientID},
        {"code", authorization.code},         {"code_verifier", attempt.verifier},
        {"redirect_uri", redirectURL},        {"resource", endpoints().apiBase()}};
    auto weak = lifetime_.weak();
    requestTokens(
        std::move(form),
        [weak, generation, attempt, authorization](ChatReply<JsonValue> tokens) {
            ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
            if (!self || self->generation_ != generation) return;
            if (!tokens.succeeded()) return self->connectionFailed(generation, tokens.error());
            if (!stringMember(tokens.value(), "id_token"))
                return self->connectionFailed(generation, accountFailure(chatGPTSignInFailedMessage));
            JsonValue reply = tokens.value();
            self->fetchKeySet(
                [weak, generation, attempt, authorization, reply](ChatReply<std::string> keys) {
                    ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
                    if (!self || self->generation_ != generation) return;
                    if (!keys.succeeded()) return self->connectionFailed(generation, keys.error());
                    self->exchanged(generation, attempt, authorization, reply, keys.value());
                },
                self->connectStream_);
        },
        connectStream_);
}

void ChatGPTAccount::exchanged(const Uuid& generation, const ChatGPTSignInAttempt& attempt,
                               const ChatGPTAuthorization& authorization, const JsonValue& tokens,
                               const std::string& keySet) {
    ChatGPTRegistration final;
    try {
        const std::string& idToken = *stringMember(tokens, "id_token");
        const Date now = clock_.now();
        // The subject expected is the one the account had when the sign-in began; the step
        // that kept the new client id copied it unchanged.
        ChatGPTIdentity identity =
            verifyIDToken(idToken, keySet, endpoints().authOrigin, authorization.clientID, attempt.nonce,
                          registration_->subject, now);
        ChatGPTCredentials credentials =
            credentialsFromTokenResponse(tokens, registration_->credentials, idToken, now);
        if (!credentials.hasScope(chatGPTDirectScope) || !credentials.hasScope(chatGPTInvokeScope))
            throw ChatGPTFailure::message(accountPlanUsageText);
        final = {authorization.clientID, identity.subject, identity.email, std::move(credentials)};
        saveRegistration(final);
    } catch (const JsonError&) {
        return connectionFailed(generation, accountFailure(chatGPTSignInFailedMessage));
    } catch (...) {
        return connectionFailed(generation, std::current_exception());
    }
    registration_ = std::move(final);
    publishRegistration();
    selectedModelID = defaults.string(accountModelKey(registration_));
    if (defaults.boolValue(accountPlanWelcomeKey) != true) showPlanWelcome = true;
    loadModelsIfNeeded();
    if (!catalogRunning_) return finishConnecting(generation);
    catalogWaiters_.push_back(
        lifetime_.guard([generation](ChatGPTAccount& self) { self.finishConnecting(generation); }));
}

void ChatGPTAccount::connectionFailed(const Uuid& generation, std::exception_ptr problem) {
    if (!accountIsCancellation(problem) && generation_ == generation) {
        error = std::optional<std::string>(failureMessage(problem));
        publishRegistration();
    }
    finishConnecting(generation);
}

void ChatGPTAccount::finishConnecting(const Uuid& generation) {
    if (generation_ != generation) return;
    connecting = false;
    connectStream_.reset();
    if (loopback_) queue_.post([held = std::shared_ptr<ChatGPTLoopback>(std::move(loopback_))] {});
}

void ChatGPTAccount::cancelConnect() {
    generation_ = Uuid::make();
    if (connectStream_) connectStream_->cancel();
    connectStream_.reset();
    if (auto loopback = std::move(loopback_)) loopback->fail(std::make_exception_ptr(ChatCancelled()));
    connecting = false;
}

// ---- credentials ----

ChatCancel ChatGPTAccount::validCredentials(ChatCompletion<std::string> done) {
    if (restoring.get()) {
        auto held = std::make_shared<ChatCompletion<std::string>>(std::move(done));
        return afterRestore([this, held] { return validCredentials(std::exchange(*held, nullptr)); },
                            answerCancelled(held));
    }
    if (disconnecting.get() || !registration_ || !registration_->credentials ||
        !registration_->credentials->hasScope(chatGPTDirectScope)) {
        done(accountFailed<std::string>(accountFailure(chatGPTConnectYourAccountMessage)));
        return {};
    }
    const ChatGPTCredentials& credentials = *registration_->credentials;
    if (credentials.expiresAt.secondsSince(clock_.now()) > accountRefreshMargin) {
        done(ChatReply<std::string>::success(credentials.accessToken));
        return {};
    }
    if (!refreshRunning_ && !credentials.refreshToken) {
        done(accountFailed<std::string>(accountFailure(chatGPTConnectYourAccountMessage)));
        return {};
    }
    auto waiter = std::make_shared<ChatCompletion<std::string>>(std::move(done));
    refreshWaiters_.push_back([waiter](ChatReply<ChatGPTRegistration> reply) {
        auto d = std::move(*waiter);
        *waiter = nullptr;
        if (!d) return;
        if (!reply.succeeded()) return d(accountFailed<std::string>(reply.error()));
        d(ChatReply<std::string>::success(reply.value().credentials->accessToken));
    });
    if (!refreshRunning_) startRefresh();
    return [waiter] {
        if (auto d = std::move(*waiter)) {
            *waiter = nullptr;
            d(accountFailed<std::string>(std::make_exception_ptr(ChatCancelled())));
        }
    };
}

void ChatGPTAccount::startRefresh() {
    refreshRunning_ = true;
    const ChatGPTRegistration registration = *registration_;
    const ChatGPTCredentials credentials = *registration.credentials;
    const Uuid generation = generation_;
    std::map<std::string, std::string> form{{"grant_type", "refresh_token"},
                                            {"client_id", registration.clientID},
                                            {"refresh_token", *credentials.refreshToken},
                                            {"resource", endpoints().apiBase()}};
    auto weak = lifetime_.weak();
    auto finish = [weak, registration, credentials, generation](const JsonValue& tokens,
                                                                std::optional<std::string> keySet) {
        ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
        if (!self) return;
        ChatGPTRegistration refreshed = registration;
        try {
            std::string idToken = credentials.idToken;
            if (keySet) {
                idToken = *stringMember(tokens, "id_token");
                ChatGPTIdentity identity =
                    verifyIDToken(idToken, *keySet, self->endpoints().authOrigin, registration.clientID,
                                  std::nullopt, registration.subject, self->clock_.now());
                if (identity.email) refreshed.email = identity.email;
            }
            refreshed.credentials =
                credentialsFromTokenResponse(tokens, credentials, idToken, self->clock_.now());
            if (!refreshed.credentials->hasScope(chatGPTDirectScope))
                throw ChatGPTFailure::message(chatGPTConnectYourAccountMessage);
            if (self->generation_ == generation) {
                self->saveRegistration(refreshed);
                self->registration_ = refreshed;
                self->publishRegistration();
            } else if (!self->disconnecting.get()) {
                throw ChatCancelled();
            }
        } catch (const JsonError&) {
            return self->refreshEnded(
                accountFailed<ChatGPTRegistration>(accountFailure(chatGPTSignInFailedMessage)));
        } catch (...) {
            return self->refreshEnded(accountFailed<ChatGPTRegistration>(std::current_exception()));
        }
        self->refreshEnded(ChatReply<ChatGPTRegistration>::success(std::move(refreshed)));
    };
    requestTokens(
        std::move(form),
        [weak, finish](ChatReply<JsonValue> tokens) {
            ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
            if (!self) return;
            if (!tokens.succeeded())
                return self->refreshEnded(accountFailed<ChatGPTRegistration>(tokens.error()));
            if (!stringMember(tokens.value(), "id_token")) return finish(tokens.value(), std::nullopt);
            JsonValue reply = tokens.value();
            self->fetchKeySet(
                [weak, finish, reply](ChatReply<std::string> keys) {
                    ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
                    if (!self) return;
                    if (!keys.succeeded())
                        return self->refreshEnded(accountFailed<ChatGPTRegistration>(keys.error()));
                    finish(reply, keys.value());
                },
                self->refreshStream_);
        },
        refreshStream_);
}

void ChatGPTAccount::refreshEnded(ChatReply<ChatGPTRegistration> reply) {
    refreshRunning_ = false;
    refreshStream_.reset();
    // A refused refresh token stays refused: the account says so until a refresh or a new
    // sign-in works again. Other failures may pass and are left to the caller who waited.
    if (!disconnecting.get()) {
        const bool refused = !reply.succeeded() && !accountIsCancellation(reply.error()) &&
                             failureMessage(reply.error()) == chatGPTConnectionExpiredMessage;
        if (refused)
            error = std::optional<std::string>(chatGPTConnectionExpiredMessage);
        else if (reply.succeeded() && chatGPTConnectionExpired(error.get()))
            error = std::nullopt;
    }
    auto waiters = std::move(refreshWaiters_);
    refreshWaiters_.clear();
    for (auto& waiter : waiters) waiter(reply);
}

// ---- signing out ----

void ChatGPTAccount::disconnect() {
    if (restoring.get()) {
        restoreWaiters_.push_back([this] { disconnect(); });
        return;
    }
    if (disconnecting.get()) return;
    const bool refreshPending = refreshRunning_;
    cancelConnect();
    cancelCatalog();
    disconnecting = true;
    error = std::nullopt;
    signOut(refreshPending, generation_);
}

void ChatGPTAccount::signOut(bool refreshPending, const Uuid& generation) {
    if (refreshPending) {
        // The sign-out revokes what the running refresh brings, and keeps none of it.
        refreshWaiters_.push_back(
            lifetime_.guard([generation](ChatGPTAccount& self, ChatReply<ChatGPTRegistration> reply) {
                std::optional<ChatGPTRegistration> refreshed;
                if (reply.succeeded()) refreshed = reply.value();
                self.queue_.post(self.lifetime_.guard([generation, refreshed](ChatGPTAccount& account) {
                    auto registration = refreshed ? refreshed : account.registration_;
                    if (registration && registration->credentials && registration->credentials->refreshToken)
                        return account.revoke(*registration, generation);
                    account.localSignOut(account.registration_, generation, false);
                }));
            }));
        return;
    }
    if (registration_ && registration_->credentials && registration_->credentials->refreshToken)
        return revoke(*registration_, generation);
    localSignOut(registration_, generation, false);
}

void ChatGPTAccount::revoke(const ChatGPTRegistration& registration, const Uuid& generation) {
    auto weak = lifetime_.weak();
    const std::string authOrigin = endpoints().authOrigin;
    signOutStream_ =
        send(accountSmallRequest("GET", authOrigin + "/.well-known/openid-configuration", 60),
             [weak, registration, generation, authOrigin](ChatReply<std::string> discovery) {
                 ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
                 if (!self) return;
                 std::optional<Url> endpoint;
                 if (discovery.succeeded()) {
                     try {
                         JsonValue document = parseJson(discovery.value());
                         const std::string* text =
                             document.isObject() ? stringMember(document, "revocation_endpoint") : nullptr;
                         auto origin = Url::parse(authOrigin);
                         if (text)
                             if (auto url = Url::parse(*text))
                                 // Only the authorization server itself, by its own scheme, hears the token.
                                 if (origin && url->scheme() == origin->scheme() &&
                                     url->host() == origin->host() && url->port() == origin->port() &&
                                     !url->hasUserInfo())
                                     endpoint = url;
                     } catch (const JsonError&) {
                     }
                 }
                 if (!endpoint) return self->localSignOut(self->registration_, generation, true);
                 HttpStreamRequest request = accountSmallRequest("POST", endpoint->absoluteString(), 15);
                 request.headers = {"Content-Type: application/x-www-form-urlencoded"};
                 request.body = formURLEncoded({{"token", *registration.credentials->refreshToken},
                                                {"token_type_hint", "refresh_token"},
                                                {"client_id", registration.clientID}});
                 self->signOutStream_ =
                     self->send(std::move(request), [weak, generation](ChatReply<std::string> reply) {
                         if (ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak))
                             self->localSignOut(self->registration_, generation, !reply.succeeded());
                     });
             });
}

void ChatGPTAccount::localSignOut(std::optional<ChatGPTRegistration> registration, const Uuid& generation,
                                  bool unconfirmed) {
    signOutStream_.reset();
    // A sign-in cancelled meanwhile changed the generation; the sign-out still ends here, or the
    // account could neither connect nor disconnect again.
    (void)generation;
    if (registration) {
        ChatGPTRegistration cleared = *registration;
        cleared.credentials.reset();
        try {
            saveRegistration(cleared);
            registration_ = std::move(cleared);
        } catch (...) {
            error = std::optional<std::string>(accountKeyringNotClearedText);
            disconnecting = false;
            return;
        }
    }
    connected = false;
    models = std::vector<ChatModel>{};
    selectedModelID = std::nullopt;
    publishRegistration();
    if (unconfirmed) error = std::optional<std::string>(accountRevocationUnconfirmedText);
    disconnecting = false;
}

bool ChatGPTAccount::removeStoredRegistration() {
    if (!needsSignIn() || restoring.get()) return false;
    if (persistCredentials && keychain_) {
        try {
            keychain_->remove(chatGPTKeychainService, chatGPTKeychainAccount(connectionID));
        } catch (const KeychainError&) {
            error = std::optional<std::string>(accountKeyringNotRemovedText);
            return false;
        }
    }
    registration_.reset();
    return true;
}

// ---- models ----

void ChatGPTAccount::loadModelsIfNeeded() {
    if (restoring.get()) {
        restoreWaiters_.push_back([this] { loadModelsIfNeeded(); });
        return;
    }
    if (!connected.get() || checkingModels.get() || catalogRunning_ || disconnecting.get()) return;
    catalogRunning_ = true;
    refreshModels();
}

void ChatGPTAccount::cancelCatalog() {
    if (!catalogRunning_) return;
    if (catalogStream_) catalogStream_->cancel();
    catalogStream_.reset();
    catalogEnded();
}

void ChatGPTAccount::catalogEnded() {
    checkingModels = false;
    catalogRunning_ = false;
    auto waiters = std::move(catalogWaiters_);
    catalogWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

void ChatGPTAccount::refreshModels() {
    checkingModels = true;
    const Uuid generation = generation_;
    catalogGeneration_ = generation;
    auto weak = lifetime_.weak();
    auto fail = [weak, generation](std::exception_ptr problem) {
        ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
        if (!self || !self->catalogRunning_ || self->catalogGeneration_ != generation) return;
        if (!accountIsCancellation(problem) && self->generation_ == generation)
            self->error = std::optional<std::string>(self->failureMessage(problem));
        self->catalogStream_.reset();
        self->catalogEnded();
    };
    validCredentials([weak, generation, fail](ChatReply<std::string> token) {
        ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
        if (!self || !self->catalogRunning_ || self->catalogGeneration_ != generation) return;
        if (!token.succeeded()) return fail(token.error());
        HttpStreamRequest request =
            accountSmallRequest("GET", self->endpoints().apiOrigin + "/v1/models", 60);
        request.headers = {"Authorization: Bearer " + token.value()};
        self->catalogStream_ =
            self->send(std::move(request), [weak, generation, fail](ChatReply<std::string> reply) {
                ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
                if (!self || !self->catalogRunning_ || self->catalogGeneration_ != generation) return;
                if (!reply.succeeded()) return fail(reply.error());
                std::vector<JsonValue> entries;
                try {
                    JsonValue document = parseJson(reply.value());
                    const JsonValue* list = nullptr;
                    auto objects = [](const JsonValue* value) {
                        if (!value || !value->isArray()) return false;
                        for (const auto& entry : value->asArray())
                            if (!entry.isObject()) return false;
                        return true;
                    };
                    if (document.isObject()) {
                        if (objects(document.find("models")))
                            list = document.find("models");
                        else if (objects(document.find("data")))
                            list = document.find("data");
                    }
                    if (!list) return fail(accountFailure(accountInterruptedText));
                    entries = list->asArray();
                } catch (const JsonError&) {
                    return fail(accountFailure(accountInterruptedText));
                }
                if (self->generation_ == generation) {
                    self->models = ChatModel::parseCatalog(entries);
                    rememberChatModelNames(self->defaults, AIProvider::chatgpt, self->models.get());
                    if (!self->selectedModelID.get()) {
                        auto preferred = self->defaultModelID();
                        if (!preferred && !self->models->empty()) preferred = self->models->front().id;
                        self->selectedModelID = preferred;
                    }
                    self->error = self->selectedModel()
                                      ? std::nullopt
                                      : std::optional<std::string>(chatGPTUnlistedModelMessage);
                }
                self->catalogStream_.reset();
                self->catalogEnded();
            });
    });
}

std::optional<std::string> ChatGPTAccount::defaultModelID() const {
    std::optional<std::string> second;
    for (const auto& model : models.get()) {
        if (model.id == "gpt-6-zadu") return model.id;
        if (model.id == "gpt-5.6-zadu") second = model.id;
    }
    return second;
}

bool ChatGPTAccount::modelAcceptsImages(const std::optional<std::string>& modelID) const {
    std::optional<std::string> id = modelID;
    if (id == chatGPTDefaultModelPlaceholder) id = defaultModelID().value_or(accountFallbackModelID);
    if (id)
        for (const auto& model : models.get())
            if (model.id == *id) return model.acceptsImages;
    const ChatModel* chosen = selectedModel();
    return chosen && chosen->acceptsImages;
}

ChatCancel ChatGPTAccount::availableModel(const std::optional<std::string>& id,
                                          ChatCompletion<ChatModel> done) {
    if (restoring.get()) {
        auto held = std::make_shared<ChatCompletion<ChatModel>>(std::move(done));
        return afterRestore([this, id, held] { return availableModel(id, std::exchange(*held, nullptr)); },
                            answerCancelled(held));
    }
    if (models->empty()) loadModelsIfNeeded();
    auto waiter = std::make_shared<ChatCompletion<ChatModel>>(std::move(done));
    auto look = [waiter, id](ChatGPTAccount& self) {
        auto d = std::move(*waiter);
        *waiter = nullptr;
        if (!d) return;
        if (!self.connected.get() || self.disconnecting.get())
            return d(accountFailed<ChatModel>(accountFailure(chatGPTConnectYourAccountMessage)));
        std::optional<std::string> wanted = id ? id : self.selectedModelID.get();
        if (wanted)
            for (const auto& model : self.models.get())
                if (model.id == *wanted) return d(ChatReply<ChatModel>::success(model));
        d(accountFailed<ChatModel>(std::make_exception_ptr(
            ChatGPTFailure::message(self.error->value_or(chatGPTUnlistedModelMessage)))));
    };
    if (!catalogRunning_) {
        look(*this);
        return {};
    }
    catalogWaiters_.push_back(lifetime_.guard(look));
    return [waiter] {
        if (auto d = std::move(*waiter)) {
            *waiter = nullptr;
            d(accountFailed<ChatModel>(std::make_exception_ptr(ChatCancelled())));
        }
    };
}

ChatCancel ChatGPTAccount::defaultModel(ChatCompletion<ChatModel> done) {
    if (restoring.get()) {
        auto held = std::make_shared<ChatCompletion<ChatModel>>(std::move(done));
        return afterRestore([this, held] { return defaultModel(std::exchange(*held, nullptr)); },
                            answerCancelled(held));
    }
    if (models->empty()) loadModelsIfNeeded();
    if (!catalogRunning_)
        return availableModel(defaultModelID().value_or(accountFallbackModelID), std::move(done));
    auto cancelled = std::make_shared<bool>(false);
    auto inner = std::make_shared<ChatCancel>();
    auto waiter = std::make_shared<ChatCompletion<ChatModel>>(std::move(done));
    catalogWaiters_.push_back(lifetime_.guard([waiter, inner](ChatGPTAccount& self) {
        if (!*waiter) return;
        *inner =
            self.availableModel(self.defaultModelID().value_or(accountFallbackModelID), std::move(*waiter));
    }));
    return [waiter, inner] {
        if (*inner) return (*inner)();
        if (auto d = std::move(*waiter)) {
            *waiter = nullptr;
            d(accountFailed<ChatModel>(std::make_exception_ptr(ChatCancelled())));
        }
    };
}

ChatCancel ChatGPTAccount::answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) {
    if (restoring.get()) {
        auto held = std::make_shared<ChatCompletion<ChatDone>>(std::move(done));
        auto waiting = std::make_shared<ChatGPTAnswerRequest>(std::move(request));
        return afterRestore(
            [this, held, waiting] { return answer(std::move(*waiting), std::exchange(*held, nullptr)); },
            answerCancelled(held));
    }
    ChatGPTAnswerContext context;
    context.responsesURL = endpoints().responsesURL();
    context.send = chatGPTResponseSender(queue_, clock_);
    auto weak = lifetime_.weak();
    context.freshToken = [weak](ChatCompletion<std::string> token) -> ChatCancel {
        ChatGPTAccount* self = Lifetime<ChatGPTAccount>::get(weak);
        if (!self) {
            token(accountFailed<std::string>(std::make_exception_ptr(ChatCancelled())));
            return {};
        }
        return self->validCredentials(std::move(token));
    };
    context.today = localISODate(clock_.now());
    return streamChatGPTAnswer(std::move(context), std::move(request), std::move(done));
}

// ---- the list ----

ChatGPTAccounts::ChatGPTAccounts(ChatGPTAccount& primary, UserDefaults& defaults, MainQueue& queue,
                                 AccountMaker makeAccount)
    : primary(primary), defaults(defaults), queue_(queue), makeAccount_(std::move(makeAccount)) {
    std::vector<std::string> seen;
    for (const auto& id : defaults.stringArray(accountConnectionsKey).value_or(std::vector<std::string>{})) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        if (!Uuid::fromString(id) || !makeAccount_) continue;
        if (auto account = makeAccount_(id, true)) added_.push_back(std::move(account));
    }
    observeAccounts();
}

ChatGPTAccounts::~ChatGPTAccounts() {
    lifetime_.end();
    for (auto& c : observations_) c.disconnect();
}

std::vector<ChatGPTAccount*> ChatGPTAccounts::accounts() const {
    std::vector<ChatGPTAccount*> all{&primary};
    for (const auto& account : added_) all.push_back(account.get());
    return all;
}

void ChatGPTAccounts::observeAccounts() {
    for (auto& c : observations_) c.disconnect();
    observations_.clear();
    for (ChatGPTAccount* account : accounts())
        observations_.push_back(account->objectWillChange.connect([this] {
            // Heard a turn later, when the account's change has been made.
            queue_.post(lifetime_.guard([](ChatGPTAccounts& self) {
                self.objectWillChange.emit();
                self.didChange.emit();
            }));
        }));
}

void ChatGPTAccounts::storeIDs() {
    std::vector<std::string> ids;
    for (const auto& account : added_) ids.push_back(account->connectionID);
    defaults.setStringArray(accountConnectionsKey, ids);
}

ChatGPTAccount& ChatGPTAccounts::account(const std::optional<std::string>& id) {
    const auto all = accounts();
    if (!id) {
        for (ChatGPTAccount* account : all)
            if (account->connected.get() && !account->disconnecting.get()) return *account;
        return primary;
    }
    for (ChatGPTAccount* account : all)
        if (account->connectionID == *id) return *account;
    auto& placeholder = missing_[*id];
    if (!placeholder && makeAccount_) placeholder = makeAccount_(*id, false);
    return placeholder ? *placeholder : primary;
}

void ChatGPTAccounts::add() {
    for (ChatGPTAccount* account : accounts())
        if (account->connecting.get() || account->disconnecting.get()) return;
    if (!makeAccount_) return;
    objectWillChange.emit();
    added_.push_back(makeAccount_(Uuid::make().toString(), true));
    storeIDs();
    observeAccounts();
    added_.back()->connect();
}

bool ChatGPTAccounts::remove(ChatGPTAccount& account) {
    auto found =
        std::find_if(added_.begin(), added_.end(), [&](const auto& a) { return a.get() == &account; });
    if (found == added_.end()) return false;
    if (!account.removeStoredRegistration()) return false;
    objectWillChange.emit();
    // The account may be the one whose view asked; it goes once that call is over.
    queue_.post([gone = std::shared_ptr<ChatGPTAccount>(std::move(*found))] {});
    added_.erase(found);
    storeIDs();
    observeAccounts();
    didChange.emit();
    return true;
}

ChatCancel ChatGPTAccounts::defaultModel(const std::optional<std::string>& accountID,
                                         ChatCompletion<ChatModel> done) {
    return account(accountID).defaultModel(std::move(done));
}

ChatCancel ChatGPTAccounts::availableModel(const std::optional<std::string>& accountID,
                                           const std::optional<std::string>& modelID,
                                           ChatCompletion<ChatModel> done) {
    return account(accountID).availableModel(modelID, std::move(done));
}

ChatCancel ChatGPTAccounts::validCredentials(const std::optional<std::string>& accountID,
                                             ChatCompletion<std::string> done) {
    return account(accountID).validCredentials(std::move(done));
}

std::vector<ChatModel> ChatGPTAccounts::models(const std::optional<std::string>& accountID) const {
    return const_cast<ChatGPTAccounts*>(this)->account(accountID).models.get();
}

ChatCancel ChatGPTAccounts::answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) {
    std::optional<std::string> id = request.accountID;
    return account(id).answer(std::move(request), std::move(done));
}

std::string ChatGPTAccounts::failureMessage(const std::optional<std::string>& accountID,
                                            const std::exception_ptr& error) const {
    return const_cast<ChatGPTAccounts*>(this)->account(accountID).failureMessage(error);
}

void ChatGPTAccounts::connectionExpired(const std::optional<std::string>& accountID) {
    ChatGPTAccount& expired = account(accountID);
    if (expired.connected.get() && !expired.disconnecting.get())
        expired.error = std::optional<std::string>(chatGPTConnectionExpiredMessage);
}

}  // namespace mirl
