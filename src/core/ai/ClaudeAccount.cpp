/*
 * Holds the Claude API key, loads the models it may use and runs streamed answers with tool calls.
 * Catalogue loads and answers both take address and headers from makeRequest and get their data
 * through HttpStream events. Each catalogue load carries a generation, so events of a replaced
 * load fall away, and model queries that wait for a load are released when it ends or is stopped.
 * An answer is an object of its own that alternates between a request and its tool calls; it keeps
 * a reference to the account, which has to outlive it.
 */
#include "core/ai/ClaudeAccount.h"

#include "core/ai/ChatModelChoice.h"
#include "core/ai/ClaudeMessages.h"
#include "core/ai/ClaudeStream.h"
#include "core/ai/ProviderTexts.h"
#include "core/base/Keychain.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/Url.h"
#include "core/base/UserDefaults.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

namespace {

constexpr const char* claudeNotConnectedText = "connect Claude with an API key in intelligence settings.";
// Bytes for one page, not for the whole list, because the body is cleared before each page
// request.
constexpr std::size_t claudeCatalogueBodyLimit = 1'000'000;
constexpr int claudeCataloguePageLimit = 5;
// Counted in bytes, while the ID limit below counts characters.
constexpr std::size_t claudeToolArgumentLimit = 2'000;
constexpr std::size_t claudeToolCallIDLimit = 200;
constexpr std::size_t claudeToolCallsPerResponse = 4;

bool isClaudeLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

std::exception_ptr claudeFailure(const char* text) {
    return std::make_exception_ptr(ChatGPTFailure::message(text));
}

JsonValue claudeMessageValue(const ChatMessage& message) {
    return JsonValue::object({{"role", message.role}, {"content", message.content}});
}

// The argument of a valid tool call, or none.
std::optional<std::string> claudeToolArgument(const JsonValue& call, std::vector<std::string>& seenIDs) {
    const std::string* id = stringMember(call, "id");
    const std::string* name = stringMember(call, "name");
    const JsonValue* input = call.find("input");
    if (!id || id->empty() || characterCount(*id) > claudeToolCallIDLimit) return std::nullopt;
    // Results are matched to calls by ID, so a repeated one is refused. The list is only read
    // here; runNextTool adds the ID once the call is accepted.
    for (const auto& seen : seenIDs)
        if (seen == *id) return std::nullopt;
    if (!name || (*name != "search_web" && *name != "fetch_page") || !input || !input->isObject())
        return std::nullopt;
    // Each tool has its own argument key: a fetch_page call whose input holds only "query" yields
    // none.
    const std::string* argument = stringMember(*input, *name == "search_web" ? "query" : "url");
    if (!argument || argument->size() > claudeToolArgumentLimit ||
        trimmedWhitespaceAndNewlines(*argument).empty())
        return std::nullopt;
    // Returned as the model wrote it; the trimming above serves only to refuse a blank argument.
    return *argument;
}

}  // namespace

Url claudeAPIOrigin(const std::optional<std::string>& setting) {
    static const Url fallback = *Url::parse(claudeDefaultOrigin);
    if (!setting) return fallback;
    auto url = Url::parse(*setting);
    if (!url || !url->host() || url->host()->empty() || url->hasUserInfo()) return fallback;
    // The scheme decides last: https passes for any host, plain http to localhost passes too, and
    // plain http to a public host yields the default.
    if (url->scheme() == "https") return *url;
    if (url->scheme() == "http" && isClaudeLoopbackHost(*url->host())) return *url;
    return fallback;
}

ClaudeAccount::ClaudeAccount(bool persistCredentials, UserDefaults& defaults, Keychain& keychain,
                             MainQueue& queue, const Clock& clock)
    : persistCredentials(persistCredentials),
      defaults(defaults),
      keychain_(keychain),
      queue_(queue),
      clock_(clock) {
    // Read before any model list exists, so it may name a model the key no longer offers. The next
    // finished catalogue then picks another, provided it lists any.
    selectedModelID = defaults.string(claudeModelKey);
    if (persistCredentials) {
        try {
            // A stored value that is not valid UTF-8 is passed over without an error, which leaves
            // the account unconnected.
            if (auto stored = keychain_.read(claudeKeychainService, claudeKeychainAccount))
                if (isValidUtf8(*stored)) key_ = *stored;
        } catch (const KeychainError&) {
            error =
                std::optional<std::string>("mirl couldn’t read the Claude API key from the login keyring.");
        }
    }
    connected = key_ && !key_->empty();
}

// The lifetime ends before the stream is cancelled, so a catalogue event arriving during or after
// the cancellation finds no account and returns.
ClaudeAccount::~ClaudeAccount() {
    lifetime_.end();
    if (catalogueStream_) catalogueStream_->cancel();
}

void ClaudeAccount::stopCatalogue() {
    // The generation changes before the cancellation: events of the old load no longer match it
    // and can neither set an error nor publish models.
    generation_ = Uuid::make();
    if (catalogueStream_) catalogueStream_->cancel();
    catalogueStream_.reset();
    checkingModels = false;
    // Moved out before the calls, because a waiter's completion may ask for a model again and add
    // to the vector while it is being walked.
    auto waiters = std::move(catalogueWaiters_);
    catalogueWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

void ClaudeAccount::connect(const std::string& apiKey) {
    std::string trimmed(trimmedWhitespaceAndNewlines(apiKey));
    // The key becomes part of a header line, so white space inside it is refused: " abc " is taken
    // as "abc", but "a b" is an error. The limit of 1024 is in bytes.
    if (trimmed.empty() || trimmed.size() > 1024 || containsWhitespaceOrNewline(trimmed)) {
        error = std::optional<std::string>("enter a valid Claude API key.");
        return;
    }
    if (persistCredentials) {
        try {
            // Saved before anything else changes, so if the keyring refuses, an earlier key and
            // its models stay in use.
            keychain_.save(claudeKeychainService, claudeKeychainAccount, trimmed);
        } catch (const KeychainError&) {
            error = std::optional<std::string>("mirl couldn’t save the Claude API key in the login keyring.");
            return;
        }
    }
    // Needed before the new load: it clears checkingModels, without which loadModelsIfNeeded would
    // return at once and the new key would get no models.
    stopCatalogue();
    key_ = trimmed;
    connected = true;
    // With an empty list, availableModel waits for the new key's catalogue instead of answering
    // from the old key's models.
    models = std::vector<ChatModel>{};
    error = std::nullopt;
    loadModelsIfNeeded();
}

void ClaudeAccount::disconnect() {
    if (persistCredentials) {
        try {
            keychain_.remove(claudeKeychainService, claudeKeychainAccount);
        } catch (const KeychainError&) {
            error =
                std::optional<std::string>("mirl couldn’t remove the Claude API key from the login keyring.");
            // The account stays connected, in line with the keyring, from which the constructor
            // would read the key again at the next start.
            return;
        }
    }
    stopCatalogue();
    key_.reset();
    connected = false;
    // The selected model is left alone, so a later connection can take it up again if it is still
    // listed.
    models = std::vector<ChatModel>{};
    error = std::nullopt;
}

ClaudeBaseRequest ClaudeAccount::makeRequest(const std::string& path) const {
    if (!connected.get() || !key_ || key_->empty()) throw ChatGPTFailure::message(claudeNotConnectedText);
    // Read at each call, so a changed setting counts from the next request on. Trailing slashes
    // are dropped so that "/v1/" doesn't follow another slash.
    std::string origin = claudeAPIOrigin(defaults.string(claudeOriginKey)).absoluteString();
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    ClaudeBaseRequest request{*Url::parse(origin + "/v1/" + path), {}, 60};
    request.headers = {"x-api-key: " + *key_, std::string("anthropic-version: ") + claudeAPIVersion,
                       "Content-Type: application/json"};
    return request;
}

// Tries three sources in turn: the text of a ChatGPTFailure, which claudeFailure also produces,
// then the wording for a network problem, then a general sentence.
std::string ClaudeAccount::failureMessageFor(const std::exception_ptr& error) {
    try {
        // The test is needed because rethrowing a null exception_ptr is undefined.
        if (error) std::rethrow_exception(error);
    } catch (const ChatGPTFailure& failure) {
        return failure.what();
    } catch (...) {
    }
    if (auto network = networkFailureMessage(error, "Claude")) return *network;
    return "Claude couldn’t finish this request. try again.";
}

// ---- the model catalogue ----

struct ClaudeAccount::Catalogue {
    // Compared with generation_ in the end event and in fail; a difference means that another load
    // or a stop has taken over.
    Uuid generation;
    std::vector<JsonValue> entries;
    // Pages already followed by another request, so 0 while the first is read.
    int pages = 0;
    std::optional<std::string> cursor;
    std::string body;
    long status = 0;
    // Set by the first failure, so that further events of the cancelled stream don't report
    // another.
    bool failed = false;
};

// A filled list does not stop the load, so calling this again refreshes the models. Only a missing
// connection or a load in progress does.
void ClaudeAccount::loadModelsIfNeeded() {
    if (!connected.get() || checkingModels.get()) return;
    generation_ = Uuid::make();
    checkingModels = true;
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->generation = generation_;
    requestModelPage(std::move(catalogue));
}

// Requests one page and, from its end event, either calls itself for the next or publishes the
// result. The same Catalogue passes through all pages and gathers their entries.
void ClaudeAccount::requestModelPage(std::shared_ptr<Catalogue> catalogue) {
    auto weak = lifetime_.weak();
    auto fail = [weak, catalogue](std::exception_ptr problem) {
        ClaudeAccount* self = Lifetime<ClaudeAccount>::get(weak);
        if (!self || catalogue->failed || self->generation_ != catalogue->generation) return;
        catalogue->failed = true;
        if (self->catalogueStream_) self->catalogueStream_->cancel();
        // Set before the waiters run in endCatalogue, because availableModel gives them this text
        // as the reason.
        self->error = std::optional<std::string>(failureMessageFor(problem));
        self->endCatalogue(catalogue->generation);
    };
    ClaudeBaseRequest base;
    try {
        base = makeRequest("models");
    } catch (...) {
        // Goes through fail rather than being thrown, so checkingModels is cleared and the waiters
        // are released.
        return fail(std::current_exception());
    }
    std::string query = "limit=100";
    if (catalogue->cursor) query += "&after_id=" + percentEncodeQueryItem(*catalogue->cursor);
    HttpStreamRequest request;
    request.url = *Url::parse(base.url.absoluteString() + "?" + query);
    request.headers = base.headers;
    request.idleTimeout = base.timeout;
    // Body and status belong to one page and start anew; entries, cursor and page count carry on.
    catalogue->body.clear();
    catalogue->status = 0;
    HttpStream::Events events;
    events.head = [catalogue, fail](const HttpStreamHead& head) {
        catalogue->status = head.status;
        if (head.status < 200 || head.status > 299)
            fail(std::make_exception_ptr(claudeStatusFailure(head.status)));
    };
    events.body = [catalogue, fail](std::string_view bytes) {
        // Checked before appending, so the body never grows past the limit.
        if (catalogue->body.size() + bytes.size() > claudeCatalogueBodyLimit)
            return fail(claudeFailure(claudeInterruptedText));
        catalogue->body += bytes;
    };
    events.end = [weak, catalogue, fail](std::exception_ptr problem) {
        ClaudeAccount* self = Lifetime<ClaudeAccount>::get(weak);
        if (!self || catalogue->failed || self->generation_ != catalogue->generation) return;
        if (problem) return fail(problem);
        // A head with a bad status has already failed the load. This catches a stream that ended
        // without any head, where status is still 0.
        if (catalogue->status < 200 || catalogue->status > 299)
            return fail(claudeFailure(claudeInterruptedText));
        JsonValue page;
        try {
            page = parseJson(catalogue->body);
        } catch (...) {
            return fail(std::current_exception());
        }
        const JsonValue* data = page.find("data");
        bool usable = page.isObject() && data && data->isArray();
        // A single entry that is not an object makes the page unusable. Such a page adds nothing
        // and ends the paging, but the entries of earlier pages are still published.
        if (usable)
            for (const auto& entry : data->asArray()) usable = usable && entry.isObject();
        bool more = false;
        if (usable) {
            for (const auto& entry : data->asArray()) catalogue->entries.push_back(entry);
            auto hasMore = boolMember(page, "has_more");
            const std::string* last = stringMember(page, "last_id");
            // A cursor equal to the one just used would fetch the same page again, so it ends the
            // paging. The count allows five pages: the fourth arrives with pages at 3 and 3 + 1 <
            // 5 asks for one more, while the fifth arrives with 4 and stops.
            more = hasMore == true && last && !last->empty() && characterCount(*last) <= 200 &&
                   catalogue->cursor != *last && catalogue->pages + 1 < claudeCataloguePageLimit;
            if (more) {
                ++catalogue->pages;
                catalogue->cursor = *last;
            }
        }
        if (more) return self->requestModelPage(catalogue);
        // Published before a model is chosen below, because selectModel accepts only IDs found in
        // this list.
        self->models = ChatModel::parseCatalog(catalogue->entries);
        rememberChatModelNames(self->defaults, AIProvider::claude, self->models.get());
        const auto& list = self->models.get();
        bool keep = false;
        for (const auto& model : list) keep = keep || model.id == self->selectedModelID.get();
        if (!keep) {
            std::optional<std::string> choice;
            // Family comes before list order: a list of sonnet-a, haiku-b, haiku-c gives haiku-b.
            // With neither family present the first model is taken, and an empty list leaves the
            // selection unchanged.
            for (const char* family : {"haiku", "sonnet"})
                for (const auto& model : list)
                    if (!choice && model.id.find(family) != std::string::npos) choice = model.id;
            if (!choice && !list.empty()) choice = list.front().id;
            if (choice) self->selectModel(*choice);
        }
        self->error = list.empty()
                          ? std::optional<std::string>("no Claude models are available for this key.")
                          : std::nullopt;
        // Comes last, so the waiters see the new models, selection and error.
        self->endCatalogue(catalogue->generation);
    };
    catalogueStream_ = HttpStream::start(queue_, std::move(request), std::move(events));
}

void ClaudeAccount::endCatalogue(const Uuid& generation) {
    // Listeners told of the changes above may have stopped this load or begun another, whose
    // stream and waiters must not be touched.
    if (generation != generation_) return;
    catalogueStream_.reset();
    checkingModels = false;
    auto waiters = std::move(catalogueWaiters_);
    catalogueWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

// An ID that isn't in the current list is ignored, and both the selection and the stored setting
// keep their values.
void ClaudeAccount::selectModel(const std::string& id) {
    for (const auto& model : models.get())
        if (model.id == id) {
            selectedModelID = std::optional<std::string>(id);
            defaults.setString(claudeModelKey, id);
            return;
        }
}

std::string ClaudeAccount::selectedModelName() const {
    for (const auto& model : models.get())
        if (selectedModelID.get() == model.id) return model.name;
    return "Claude";
}

// With a list at hand, done runs before this returns and the result is empty. Otherwise the query
// waits for the catalogue and the result cancels it.
ChatCancel ClaudeAccount::availableModel(const std::optional<std::string>& modelID,
                                         ChatCompletion<ChatModel> done) {
    auto weak = lifetime_.weak();
    // Shared by the query and its canceller. A cancelled query stays in catalogueWaiters_, and
    // this flag makes its later run do nothing.
    auto cancelled = std::make_shared<bool>(false);
    auto decide = [weak, modelID, done, cancelled] {
        if (*cancelled) return;
        ClaudeAccount* self = Lifetime<ClaudeAccount>::get(weak);
        if (!self) return done(ChatReply<ChatModel>::failure(std::make_exception_ptr(ChatCancelled())));
        if (!self->connected.get())
            return done(ChatReply<ChatModel>::failure(claudeFailure(claudeNotConnectedText)));
        // Read when the query is decided, not when it is made, so a model that the catalogue has
        // just selected counts.
        auto wanted = modelID ? modelID : self->selectedModelID.get();
        for (const auto& model : self->models.get())
            if (wanted && model.id == *wanted) return done(ChatReply<ChatModel>::success(model));
        std::string text =
            self->error.get().value_or("choose an available Claude model in intelligence settings.");
        done(ChatReply<ChatModel>::failure(std::make_exception_ptr(ChatGPTFailure::message(text))));
    };
    if (models->empty()) {
        loadModelsIfNeeded();
        // Still false when there is no key, or when the load failed at once; decide then reports
        // the reason straight away.
        if (checkingModels.get()) {
            catalogueWaiters_.push_back(decide);
            return [cancelled, done] {
                if (*cancelled) return;
                *cancelled = true;
                done(ChatReply<ChatModel>::failure(std::make_exception_ptr(ChatCancelled())));
            };
        }
    }
    decide();
    return {};
}

// ---- one answer ----

namespace {

// One answer of Claude: up to five requests, each read as an event stream, with the model's tool
// calls run in between. Keeps itself alive while it runs; its completion runs exactly once.
class ClaudeAnswer : public std::enable_shared_from_this<ClaudeAnswer> {
public:
    ClaudeAnswer(ClaudeAccount& account, ClaudeAnswerRequest request, ChatCompletion<ChatDone> done)
        : account_(account), request_(std::move(request)), done_(std::move(done)) {
        for (const auto& message : request_.messages) conversation_.push_back(claudeMessageValue(message));
    }

    void start() {
        // Events and the canceller hold only weak pointers, so this is what keeps the answer
        // alive. It can't be done in the constructor, where no shared_ptr owns the object yet.
        self_ = shared_from_this();
        send();
    }

    void send() {
        if (ended_) return;
        ClaudeBaseRequest base;
        JsonValue body;
        std::string text;
        try {
            base = account_.makeRequest("messages");
            ClaudeRequestInputs inputs;
            inputs.model = request_.modelID;
            inputs.isSummary = request_.isSummary;
            inputs.question = request_.question;
            inputs.previousQuestions = request_.previousQuestions;
            inputs.hasToolRunner = static_cast<bool>(request_.toolCallback);
            inputs.requestNumber = requestNumber_;
            text = writeJson(claudeMessagesBody(inputs, conversation_));
        } catch (...) {
            return fail(std::current_exception());
        }
        HttpStreamRequest request{base.url, "POST", base.headers, std::move(text), base.timeout, 240};
        request.headers.push_back("Accept: text/event-stream");
        // The reader fills state_, which judge reads later, so both start anew for each response.
        // answerText_ carries over the text of earlier ones.
        state_ = ClaudeStreamState{};
        reader_.emplace(state_, answerText_, account_.clock(), request_.progress);
        // Weak, because the answer owns the stream and strong pointers in its events would form a
        // cycle.
        auto weak = weak_from_this();
        HttpStream::Events events;
        events.head = [weak](const HttpStreamHead& head) {
            auto self = weak.lock();
            if (!self) return;
            try {
                acceptClaudeResponse(head.status, head.contentType());
            } catch (...) {
                self->fail(std::current_exception());
            }
        };
        events.body = [weak](std::string_view bytes) {
            auto self = weak.lock();
            if (!self || self->ended_ || self->judging_) return;
            try {
                // A true result means the response is complete, so it is judged without waiting
                // for the connection to close.
                if (self->reader_->feed(bytes)) self->judge();
            } catch (...) {
                self->fail(std::current_exception());
            }
        };
        events.end = [weak](std::exception_ptr problem) {
            auto self = weak.lock();
            if (!self || self->ended_ || self->judging_) return;
            if (problem) return self->fail(problem);
            try {
                self->reader_->finish();
                self->judge();
            } catch (...) {
                self->fail(std::current_exception());
            }
        };
        // Cleared only now, so events of the previous, already judged response were ignored up to
        // this point.
        judging_ = false;
        stream_ = HttpStream::start(account_.queue(), std::move(request), std::move(events));
    }

    void cancel() {
        if (ended_) return;
        if (toolCancel_) {
            // Moved to a local first: stopping may make the tool reply, and that reply clears
            // toolCancel_, which would destroy the function while it runs.
            auto stop = std::move(toolCancel_);
            toolCancel_ = nullptr;
            stop();
        }
        // Does nothing if the stopped tool has already ended the answer with its own failure.
        fail(std::make_exception_ptr(ChatCancelled()));
    }

private:
    // The response has been read: its text joins the answer, its tool calls run.
    void judge() {
        // Set before the stream is stopped, so an end event caused by the cancellation can't judge
        // the response twice. Exceptions thrown from here on are caught in the event that called
        // judge and become a failure.
        judging_ = true;
        stopStream();
        state_.validateStop();
        std::string text = state_.text();
        // Texts of successive responses are parted by a blank line: "A" and then "B" give
        // "A\n\nB". A response with tool calls alone adds no separator.
        if (!answerText_.empty() && !text.empty()) answerText_ += "\n\n";
        answerText_ += text;
        if (request_.progress) request_.progress(answerText_);
        std::vector<JsonValue> blocks = state_.orderedBlocks();
        calls_.clear();
        for (const auto& block : blocks)
            if (const std::string* type = stringMember(block, "type"); type && *type == "tool_use")
                calls_.push_back(block);
        if (calls_.empty()) {
            if (answerText_.empty()) return fail(claudeFailure(claudeInterruptedText));
            return succeed();
        }
        // claudeMessagesBody offers no tools to a summary, to the last request or without a
        // runner, so a call in those cases can't be served. Four calls in one response are
        // accepted, five are not.
        if (request_.isSummary || requestNumber_ == claudeRequestLimit - 1 ||
            calls_.size() > claudeToolCallsPerResponse || !request_.toolCallback)
            return fail(claudeFailure(claudeInterruptedText));
        // The blocks go back whole, tool calls included, because the API matches each tool result
        // to a call in the preceding assistant message.
        conversation_.push_back(
            JsonValue::object({{"role", "assistant"}, {"content", JsonValue::array(blocks)}}));
        seenIDs_.clear();
        results_ = JsonValue::array();
        nextCall_ = 0;
        runNextTool();
    }

    // Runs the calls one after another, each reply starting the next. When none is left, all
    // results go back in a single user message and the next request is sent.
    void runNextTool() {
        if (ended_) return;
        if (nextCall_ == calls_.size()) {
            conversation_.push_back(JsonValue::object({{"role", "user"}, {"content", results_}}));
            ++requestNumber_;
            return send();
        }
        const JsonValue& call = calls_[nextCall_];
        auto argument = claudeToolArgument(call, seenIDs_);
        // One invalid call fails the whole answer, even if earlier calls of the same response have
        // already run.
        if (!argument) return fail(claudeFailure(claudeInterruptedText));
        // Both members can be dereferenced, since claudeToolArgument returned a value only after
        // finding them.
        std::string id = *stringMember(call, "id");
        seenIDs_.push_back(id);
        auto weak = weak_from_this();
        auto answered = std::make_shared<bool>(false);
        ChatCancel stop = request_.toolCallback(
            *stringMember(call, "name"), *argument, [weak, id, answered](ChatReply<std::string> reply) {
                auto self = weak.lock();
                if (!self || self->ended_) return;
                *answered = true;
                self->toolCancel_ = nullptr;
                // A failed reply ends the answer; for the model to carry on, the callback has to
                // succeed with a text.
                if (!reply.succeeded()) return self->fail(reply.error());
                self->results_.push_back(JsonValue::object(
                    {{"type", "tool_result"}, {"tool_use_id", id}, {"content", reply.value()}}));
                ++self->nextCall_;
                self->runNextTool();
            });
        // The callback may reply before it returns. If call A replies at once and B is left
        // waiting, B's canceller is already stored here, and A's must not replace it.
        if (!*answered) toolCancel_ = std::move(stop);
    }

    void stopStream() {
        if (stream_) stream_->cancel();
        stream_.reset();
    }

    void succeed() {
        if (ended_) return;
        ended_ = true;
        // self_ may be the last owner, so the local copy keeps the object alive until done has
        // returned.
        auto keepAlive = std::move(self_);
        stopStream();
        auto done = std::move(done_);
        done(ChatReply<ChatDone>::success({}));
    }

    // The first outcome wins. ended_ is set before done runs, so a cancel or late event that the
    // completion sets off has no effect.
    void fail(std::exception_ptr error) {
        if (ended_) return;
        ended_ = true;
        auto keepAlive = std::move(self_);
        stopStream();
        auto done = std::move(done_);
        done(ChatReply<ChatDone>::failure(std::move(error)));
    }

    ClaudeAccount& account_;
    ClaudeAnswerRequest request_;
    ChatCompletion<ChatDone> done_;
    // Starts with the request's messages and grows by an assistant and a user message with each
    // round of tools.
    std::vector<JsonValue> conversation_;
    std::string answerText_;
    // Counted from 0.
    int requestNumber_ = 0;
    ClaudeStreamState state_;
    std::optional<ClaudeEventReader> reader_;
    std::shared_ptr<HttpStream> stream_;
    bool judging_ = false;
    bool ended_ = false;
    std::vector<JsonValue> calls_;
    std::size_t nextCall_ = 0;
    std::vector<std::string> seenIDs_;
    JsonValue results_;
    ChatCancel toolCancel_;
    // Held while the answer runs.
    std::shared_ptr<ClaudeAnswer> self_;
};

}  // namespace

// done may run before this returns, for instance when no key is held. The canceller doesn't keep
// the answer alive and does nothing once it is gone.
ChatCancel ClaudeAccount::answer(ClaudeAnswerRequest request, ChatCompletion<ChatDone> done) {
    auto running = std::make_shared<ClaudeAnswer>(*this, std::move(request), std::move(done));
    running->start();
    return [weak = std::weak_ptr<ClaudeAnswer>(running)] {
        if (auto answer = weak.lock()) answer->cancel();
    };
}

}  // namespace mirl
