/*
 * Runs one answer as a chain of streamed requests: it sends the body, collects the response's tool
 * calls, appends that output and the calls' results to the body's input, and asks again until a
 * response holds no call. AnswerLoop drives this through callbacks, one step at a time, with
 * finished_ ensuring that the completion runs at most once. It sends through context_.send;
 * chatGPTResponseSender builds such a sender from ResponseTransfer, which feeds network bytes to a
 * stream parser and passes on throttled updates. After a transfer succeeds, the loop reads the
 * output that one of those updates must have carried.
 */
#include "core/ai/ChatGPTAnswerLoop.h"

#include <chrono>
#include <memory>
#include <set>

#include "core/ai/AIEvidence.h"
#include "core/ai/ChatGPTFailures.h"
#include "core/ai/ChatGPTRequestBody.h"
#include "core/ai/ChatGPTStream.h"
#include "core/ai/ProviderTexts.h"
#include "core/base/Base64.h"
#include "core/base/Clock.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// Passes count from 0, so pass 4 is the fifth request, the one sent without tools.
constexpr int lastPass = 4;
constexpr std::size_t maxCallsPerResponse = 4;
constexpr std::size_t maxCallIDCharacters = 200;
constexpr std::size_t maxCaptureArgumentBytes = 2000;
constexpr std::size_t maxReasonCharacters = 500;
constexpr std::size_t maxWebArgumentsBytes = 4000;
constexpr std::size_t maxWebValueBytes = 2000;
constexpr auto updateInterval = std::chrono::milliseconds(50);

// Sent as the result of a call that can't be run, so that the model goes on instead of the answer
// failing.
constexpr const char* unhandledOutput =
    "Invalid or unavailable tool call. Check the tool name and required arguments; continue from existing "
    "evidence if unavailable.";
constexpr const char* deniedOutput =
    "Screenshot sharing denied. Continue from available text without claiming visual access.";

std::exception_ptr interruptedError() {
    return std::make_exception_ptr(ChatGPTFailure::message(ChatGPTStream::interruptedMessage));
}

// Null when the item is no object, the key is missing or its value is no string. The pointer leads
// into the item and is valid only as long as that item is.
const std::string* loopString(const JsonValue& item, std::string_view key) {
    const JsonValue* found = item.isObject() ? item.find(key) : nullptr;
    return found && found->isString() ? &found->asString() : nullptr;
}

// True for an empty text too. Only ASCII white space counts as blank, so a lone no-break space
// passes as text.
bool isBlankArgument(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}

// The argument of a web tool call ("search_web"'s query, "fetch_page"'s address), none when the
// call is no usable web tool call.
std::optional<std::pair<std::string, std::string>> webToolCall(const JsonValue& item) {
    const std::string* ns = loopString(item, "namespace");
    const std::string* name = loopString(item, "name");
    const std::string* arguments = loopString(item, "arguments");
    if (!ns || *ns != "mirl" || !name || (*name != "search_web" && *name != "fetch_page"))
        return std::nullopt;
    // The size is checked before parsing, which bounds the work that a model's arguments can
    // cause.
    if (!arguments || arguments->size() > maxWebArgumentsBytes) return std::nullopt;
    JsonValue parsed;
    try {
        parsed = parseJson(*arguments);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    // Other members beside the wanted one are ignored here, while capturePageReason() refuses
    // them.
    const std::string* value = loopString(parsed, *name == "search_web" ? "query" : "url");
    if (!value || value->size() > maxWebValueBytes || isBlankArgument(*value)) return std::nullopt;
    // Copied out, because the value points into the local parsed JSON.
    return std::make_pair(*name, *value);
}

JsonValue screenshotOutput(const TabChatCapture& capture) {
    return JsonValue::array(
        {JsonValue::object({{"type", "input_text"}, {"text", evidenceCaption(capture)}}),
         JsonValue::object({{"type", "input_image"},
                            {"image_url", "data:image/jpeg;base64," + base64Encode(capture.jpeg.value)},
                            {"detail", "high"}})});
}

// Callbacks hold a shared pointer to the loop, so it lives as long as a step is under way even if
// the caller drops its cancel function. The conversation is kept in body_, which grows from pass
// to pass; calls_, nextCall_, seenCallIDs_ and recorded_ belong to the current response and are
// reset for the next one.
class AnswerLoop : public std::enable_shared_from_this<AnswerLoop> {
public:
    AnswerLoop(ChatGPTAnswerContext context, ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done)
        : context_(std::move(context)), request_(std::move(request)), done_(std::move(done)) {}

    void start() {
        std::vector<JsonValue> input;
        for (const auto& message : request_.input)
            input.push_back(JsonValue::object({{"role", message.role}, {"content", message.content}}));
        std::optional<std::vector<WebSearchResult>> sources;
        // An empty list of sources is passed on as no sources.
        if (!request_.sources.empty()) sources = request_.sources;
        body_ = answerRequestBody(std::move(input), request_.modelID, context_.today, sources,
                                  request_.question, request_.previousQuestions);
        AnswerRequestExtras extras;
        extras.reasoningEffort = request_.reasoningEffort;
        extras.images = request_.images;
        extras.capture = request_.capture;
        extras.captureRunner = static_cast<bool>(request_.captureCallback);
        extras.webRunner = static_cast<bool>(request_.toolCallback);
        extras.summary = request_.isSummary;
        completeAnswerRequest(body_, extras);
        // Only the first request uses the token that came with the answer request; follow-ups ask
        // for a fresh one.
        send(request_.token);
    }

    void cancel() {
        if (finished_) return;
        // Set before the inner step is cancelled: its callback may run at once with an error of
        // its own, and must find the loop finished so that the caller gets a single ChatCancelled.
        finished_ = true;
        if (auto inner = std::move(cancel_)) inner();
        if (auto done = std::move(done_))
            done(ChatReply<ChatDone>::failure(std::make_exception_ptr(ChatCancelled())));
    }

private:
    // Starts one step and keeps the way to cancel it, unless the step has already answered and
    // a later one has begun.
    void await(const std::function<ChatCancel()>& start) {
        const std::uint64_t step = ++step_;
        ChatCancel cancel = start();
        // A step may answer inside start(). If step 1 does so and begins step 2, step_ is 2 on
        // return here, and storing step 1's cancel function would overwrite the one for the
        // running step.
        if (step_ == step && !finished_) cancel_ = std::move(cancel);
    }

    void finish(std::exception_ptr error) {
        if (finished_) return;
        finished_ = true;
        // Lets go of the last step's cancel function and whatever it holds, such as a transfer.
        cancel_ = nullptr;
        auto done = std::move(done_);
        if (!done) return;
        done(error ? ChatReply<ChatDone>::failure(error) : ChatReply<ChatDone>::success({}));
    }

    void send(const std::string& token) {
        if (finished_) return;
        HttpStreamRequest request;
        request.method = "POST";
        request.url = context_.responsesURL;
        request.headers = {"Authorization: Bearer " + token, "Content-Type: application/json",
                           "Accept: text/event-stream"};
        try {
            request.body = writeJson(body_);
        } catch (...) {
            // A body that can't be written as JSON ends the answer before anything is sent.
            return finish(std::current_exception());
        }
        request.idleTimeout = 60;
        // Calls are allowed when there is a callback to run them, the answer is no summary and
        // this is not the last pass.
        const bool allowsCalls =
            !request_.isSummary && pass_ != lastPass && (request_.captureCallback || request_.toolCallback);
        // Without this, a response that records nothing would be read as the previous response's
        // output, and its calls would run again.
        recorded_.reset();
        auto self = shared_from_this();
        await([&] {
            return context_.send(
                std::move(request), allowsCalls,
                [self](const ChatGPTStreamUpdate& update) {
                    if (self->finished_) return;
                    // Updates without an output leave an earlier one in place, so the last one
                    // recorded counts.
                    if (update.outputJSON) self->recorded_ = update.outputJSON;
                    if (self->request_.progress) self->request_.progress(update);
                },
                [self](ChatReply<ChatDone> reply) {
                    // Both callbacks check finished_, as the progress callback or a cancel may
                    // have ended the loop while the transfer was still delivering.
                    if (self->finished_) return;
                    if (!reply.succeeded()) return self->finish(reply.error());
                    self->responded();
                });
        });
    }

    // Decides what follows a transfer that succeeded: the end of the answer if its output holds no
    // function call, else a run through the calls. A missing output, one that is no array or an
    // item that is no object ends the answer as interrupted.
    void responded() {
        if (!recorded_) return finish(interruptedError());
        JsonValue output;
        try {
            output = parseJson(*recorded_);
        } catch (...) {
            return finish(std::current_exception());
        }
        if (!output.isArray()) return finish(interruptedError());
        calls_.clear();
        for (const auto& item : output.asArray()) {
            if (!item.isObject()) return finish(interruptedError());
            const std::string* type = loopString(item, "type");
            if (type && *type == "function_call") calls_.push_back(item);
        }
        // The text has already reached the caller through progress, so success carries nothing
        // more.
        if (calls_.empty()) return finish(nullptr);
        // Five calls or more fail the whole answer; none of them is run.
        if (calls_.size() > maxCallsPerResponse) return finish(interruptedError());
        // The whole output goes in, not just the calls, and before any result, so that the next
        // request holds the call each result's call_id refers to.
        for (const auto& item : output.asArray()) input().push_back(item);
        // Call ids must differ within one response; the same id in a later response is accepted.
        seenCallIDs_.clear();
        nextCall_ = 0;
        runNextCall();
    }

    // Looked up at each use, so no reference is kept across changes to body_. The body must
    // already hold an "input" array.
    JsonValue::Array& input() { return body_["input"].asArray(); }

    // Adds the result and moves on to the next call. Calls run one after another, so results stand
    // in the order of the calls. Each call must be answered exactly once, or nextCall_ skips one.
    void answerCall(const std::string& callID, JsonValue output) {
        input().push_back(JsonValue::object(
            {{"type", "function_call_output"}, {"call_id", callID}, {"output", std::move(output)}}));
        ++nextCall_;
        runNextCall();
    }

    void runNextCall() {
        if (finished_) return;
        if (nextCall_ == calls_.size()) return followUp();
        const JsonValue& item = calls_[nextCall_];
        const std::string* callID = loopString(item, "call_id");
        // A missing, empty, overlong or repeated id ends the answer, since no result could be
        // matched to such a call. Wrong names or arguments are milder and get a text result at the
        // end of this method.
        if (!callID || callID->empty() || characterCount(*callID) > maxCallIDCharacters ||
            !seenCallIDs_.insert(*callID).second)
            return finish(interruptedError());
        // Copied for the callbacks, because the pointer leads into calls_, which the next response
        // replaces.
        const std::string id = *callID;
        auto self = shared_from_this();
        if (request_.captureCallback && !screenshotUsed_) {
            if (auto reason = capturePageReason(item)) {
                // Set before asking, so a denied screenshot uses up the one chance per answer as
                // well. A later capture_page call is no web tool call and falls through to the
                // unavailable text. A call with unusable arguments doesn't use it up.
                screenshotUsed_ = true;
                await([&] {
                    return request_.captureCallback(
                        *reason, [self, id](ChatReply<std::optional<TabChatCapture>> reply) {
                            if (self->finished_) return;
                            if (!reply.succeeded()) return self->finish(reply.error());
                            // An empty capture means denial, which the model is told about; a
                            // failed reply has already ended the answer above.
                            const auto& capture = reply.value();
                            self->answerCall(id,
                                             capture ? screenshotOutput(*capture) : JsonValue(deniedOutput));
                        });
                });
                // The callback answers this call; going on would answer it a second time.
                return;
            }
        }
        if (request_.toolCallback) {
            if (auto call = webToolCall(item)) {
                await([&] {
                    return request_.toolCallback(
                        call->first, call->second, [self, id](ChatReply<std::string> reply) {
                            if (self->finished_) return;
                            if (reply.succeeded()) return self->answerCall(id, reply.value());
                            try {
                                // Rethrown to tell the kinds of error apart: a cancel ends the
                                // answer, while other failures become the tool's result and the
                                // model continues without it.
                                std::rethrow_exception(reply.error());
                            } catch (const ChatCancelled&) {
                                return self->finish(reply.error());
                            } catch (const std::exception& e) {
                                return self->answerCall(id, std::string("Tool unavailable: ") + e.what());
                            } catch (...) {
                                return self->answerCall(id, std::string("Tool unavailable: unknown error"));
                            }
                        });
                });
                return;
            }
        }
        // Reached by unknown tools, unusable arguments, tools without a callback and a second
        // screenshot.
        answerCall(id, unhandledOutput);
    }

    void followUp() {
        // The last request offers no tools, so its answer is text.
        if (pass_ == lastPass - 1) removeAnswerTools(body_);
        // When pass 3 ends, the tools have just been removed and this makes pass_ 4, the value at
        // which send() stops allowing calls.
        ++pass_;
        auto self = shared_from_this();
        await([&] {
            return context_.freshToken([self](ChatReply<std::string> reply) {
                if (self->finished_) return;
                if (!reply.succeeded()) return self->finish(reply.error());
                self->send(reply.value());
            });
        });
    }

    ChatGPTAnswerContext context_;
    ChatGPTAnswerRequest request_;
    ChatCompletion<ChatDone> done_;
    // The request body, sent again in full at each pass with the earlier outputs and tool results
    // added to its input.
    JsonValue body_;
    int pass_ = 0;
    bool screenshotUsed_ = false;
    std::set<std::string> seenCallIDs_;
    // The current response's output as JSON text, empty until an update brings it.
    std::optional<std::string> recorded_;
    std::vector<JsonValue> calls_;
    std::size_t nextCall_ = 0;
    ChatCancel cancel_;
    // Number of the step begun last; await() compares it to see whether its own step is still the
    // current one.
    std::uint64_t step_ = 0;
    bool finished_ = false;
};

// One streamed response on the network, read into a ChatGPTStream.
class ResponseTransfer : public std::enable_shared_from_this<ResponseTransfer> {
public:
    ResponseTransfer(MainQueue& queue, Clock& clock, bool allowsFunctionCalls,
                     std::function<void(const ChatGPTStreamUpdate&)> onUpdate, ChatCompletion<ChatDone> done)
        : queue_(queue),
          clock_(clock),
          stream_(allowsFunctionCalls),
          onUpdate_(std::move(onUpdate)),
          done_(std::move(done)) {}

    void start(HttpStreamRequest request) {
        // Lives until it answers, whoever keeps the way to cancel it.
        keepAlive_ = shared_from_this();
        // The stream's callbacks hold the transfer weakly, since the transfer owns the stream and
        // a strong pointer would make a cycle.
        std::weak_ptr<ResponseTransfer> weak = weak_from_this();
        http_ = HttpStream::start(queue_, std::move(request),
                                  {[weak](const HttpStreamHead& head) {
                                       if (auto self = weak.lock()) self->headed(head);
                                   },
                                   [weak](std::string_view bytes) {
                                       if (auto self = weak.lock()) self->received(bytes);
                                   },
                                   [weak](std::exception_ptr error) {
                                       if (auto self = weak.lock()) self->ended(error);
                                   }});
    }

    void cancel() { finish(std::make_exception_ptr(ChatCancelled())); }

private:
    void finish(std::exception_ptr error) {
        if (finished_) return;
        // Set first, so that events caused by cancelling the stream, or a cancel() from within the
        // completion, do nothing.
        finished_ = true;
        // Whatever the service still sends after this is dropped.
        if (http_) http_->cancel();
        // Moved into a local, so that the object outlives the completion call below even if this
        // was the last pointer to it.
        auto self = std::move(keepAlive_);
        auto done = std::move(done_);
        if (done) done(error ? ChatReply<ChatDone>::failure(error) : ChatReply<ChatDone>::success({}));
    }

    void headed(const HttpStreamHead& head) {
        head_ = head;
        // Kept before the checks, so that a failure found here or later can carry the request's
        // id.
        if (const std::string* id = head.header("x-request-id")) requestID_ = *id;
        // A good status may still come with an unfit content type and is checked at once. For
        // other statuses the transfer waits for the error body, which received() collects.
        if (head.status >= 200 && head.status <= 299) {
            const std::string* type = head.header("content-type");
            if (auto failure = answerResponseFailure(
                    head.status, type ? std::optional<std::string>(*type) : std::nullopt, {}, requestID_))
                finish(std::make_exception_ptr(*failure));
        }
    }

    bool failed() const { return head_.status < 200 || head_.status > 299; }

    void received(std::string_view bytes) {
        if (finished_) return;
        if (failed()) {
            // Takes no more than the room left: with 8 bytes short of the limit, a chunk of 20
            // gives its first 8. The inner min keeps the unsigned subtraction from wrapping.
            errorBody_.append(
                bytes.substr(0, answerErrorBodyBytes - std::min(answerErrorBodyBytes, errorBody_.size())));
            // A full buffer fails the transfer right away; a shorter body is reported when the
            // stream ends.
            if (errorBody_.size() >= answerErrorBodyBytes) failWithStatus();
            return;
        }
        try {
            for (char c : bytes) {
                if (!stream_.feed(static_cast<std::uint8_t>(c))) continue;
                const auto now = clock_.monotonic();
                // Updates closer than 50 ms to the last delivered one are skipped: of updates at
                // 0, 20, 49 and 50 ms, those at 0 and 50 go out. The first has nothing to wait
                // for, and the one that completes the answer is exempt, as no later one would make
                // up for it.
                if (!stream_.answer() && delivered_ && now - *delivered_ < updateInterval) continue;
                delivered_ = now;
                if (onUpdate_) onUpdate_(stream_.update());
                // The update callback may have cancelled the transfer, so the rest of the chunk is
                // dropped.
                if (finished_) return;
                // Bytes after the completing one are never read.
                if (stream_.answer()) return finish(nullptr);
            }
        } catch (const ChatGPTFailure& failure) {
            // The parser doesn't get the request id from here, so it is added to the failure now.
            finish(std::make_exception_ptr(withRequestID(failure, requestID_)));
        } catch (const JsonError&) {
            // A garbled event is a broken answer, not a fault of the user's connection.
            finish(interruptedError());
        } catch (...) {
            finish(std::current_exception());
        }
    }

    // Must be called only while failed() holds: the result is dereferenced, so a failure has to
    // come back for the status. The error body may be empty or cut at the limit.
    void failWithStatus() {
        const std::string* type = head_.header("content-type");
        auto failure = answerResponseFailure(
            head_.status, type ? std::optional<std::string>(*type) : std::nullopt, errorBody_, requestID_);
        finish(std::make_exception_ptr(*failure));
    }

    void ended(std::exception_ptr error) {
        if (finished_) return;
        if (error) return finish(withNetworkState(error));
        // A status of 0 also lies outside 200 to 299, so it is ruled out first; an end without a
        // status is an interruption, not a refusal by the service.
        if (head_.status && failed()) return failWithStatus();
        // Completion goes through received(), so a good response that ends before its completing
        // byte lands here.
        finish(interruptedError());
    }

    MainQueue& queue_;
    Clock& clock_;
    ChatGPTStream stream_;
    std::function<void(const ChatGPTStreamUpdate&)> onUpdate_;
    ChatCompletion<ChatDone> done_;
    std::shared_ptr<HttpStream> http_;
    HttpStreamHead head_;
    std::optional<std::string> requestID_;
    std::string errorBody_;
    // Clock time of the last update passed on; empty until the first.
    std::optional<std::chrono::nanoseconds> delivered_;
    // Points to the transfer itself from start() to finish(); finish() must clear it, or the
    // object would never be freed.
    std::shared_ptr<ResponseTransfer> keepAlive_;
    bool finished_ = false;
};

}  // namespace

std::optional<std::string> capturePageReason(const JsonValue& item) {
    const std::string* name = loopString(item, "name");
    const std::string* ns = loopString(item, "namespace");
    const std::string* arguments = loopString(item, "arguments");
    if (!name || *name != "capture_page" || !ns || *ns != "mirl") return std::nullopt;
    if (!arguments || arguments->size() > maxCaptureArgumentBytes) return std::nullopt;
    JsonValue parsed;
    try {
        parsed = parseJson(*arguments);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    // Exactly one member is accepted: {"reason": "x"} passes, {"reason": "x", "y": 1} doesn't.
    if (!parsed.isObject() || parsed.asObject().size() != 1) return std::nullopt;
    const std::string* reason = loopString(parsed, "reason");
    // The reason is limited in characters, while the arguments around it are limited in bytes. It
    // is returned as written, untrimmed.
    if (!reason || isBlankArgument(*reason) || characterCount(*reason) > maxReasonCharacters)
        return std::nullopt;
    return *reason;
}

ChatCancel streamChatGPTAnswer(ChatGPTAnswerContext context, ChatGPTAnswerRequest request,
                               ChatCompletion<ChatDone> done) {
    auto loop = std::make_shared<AnswerLoop>(std::move(context), std::move(request), std::move(done));
    // The completion may run before this returns, if a step answers at once or the body can't be
    // written.
    loop->start();
    // Keeps the loop alive as long as the caller holds it; calling it after the end does nothing.
    return [loop] { loop->cancel(); };
}

ChatGPTResponseSender chatGPTResponseSender(MainQueue& queue, Clock& clock) {
    // The queue and clock are held by reference and must outlive the sender and the transfers it
    // starts.
    return [&queue, &clock](HttpStreamRequest request, bool allowsFunctionCalls,
                            std::function<void(const ChatGPTStreamUpdate&)> onUpdate,
                            ChatCompletion<ChatDone> done) -> ChatCancel {
        auto transfer = std::make_shared<ResponseTransfer>(queue, clock, allowsFunctionCalls,
                                                           std::move(onUpdate), std::move(done));
        transfer->start(std::move(request));
        // Calling this after the transfer has answered has no effect, as finish() runs its work
        // once.
        return [transfer] { transfer->cancel(); };
    };
}

}  // namespace mirl
