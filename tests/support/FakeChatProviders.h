/*
 * Records what the chat code asks of its providers and lets the test decide how each answer goes.
 * Lookups that are not held, credentials and web tools call their completion before they return,
 * so a caller must be ready for a reply inside its own call. The ChatGPT fake keeps an answer's
 * completion until the test ends it or the caller cancels, and takes it out before calling it, so
 * it runs at most once. The Claude fake leaves its completions in a list for the test to call.
 * Nothing here locks, so calls from several threads need ordering from outside.
 */
#pragma once

// Providers scripted by a test: model lookups and credentials answer at once unless held, each
// answer request waits for the test to stream into it and end it, and the web tools answer
// what the test gave them.

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatProviders.h"

namespace mirl::test {

// The caller must name T, which cannot be deduced from an exception_ptr.
template <class T>
ChatReply<T> failed(std::exception_ptr error) {
    return ChatReply<T>::failure(std::move(error));
}

struct FakeChatGPT : ChatGPTAnswering {
    struct Request {
        ChatGPTAnswerRequest request;
        // Empty once the request has ended, which is what keeps a second end or a late cancel from
        // completing it again.
        ChatCompletion<ChatDone> done;
        // Set whenever the cancel function is called, even if the request had already ended.
        bool cancelled = false;
    };

    std::vector<ChatModel> catalogue{{"gpt-test", "GPT Test", true, {"low", "high"}}};
    std::string defaultModelID = "gpt-test";
    // Held model lookups wait here for the test.
    bool holdModelLookups = false;
    // Only the completions are kept, not the model ids asked for, so the test chooses each reply.
    std::vector<ChatCompletion<ChatModel>> heldLookups;
    std::vector<Request> requests;

    ChatCancel defaultModel(const std::optional<std::string>& accountID,
                            ChatCompletion<ChatModel> done) override {
        // Goes through the lookup by id, so holding applies here too, and a default that is not in
        // the catalogue fails like an unknown id.
        return availableModel(accountID, defaultModelID, std::move(done));
    }
    ChatCancel availableModel(const std::optional<std::string>&, const std::optional<std::string>& modelID,
                              ChatCompletion<ChatModel> done) override {
        if (holdModelLookups) {
            heldLookups.push_back(std::move(done));
            return {};
        }
        std::string id = modelID.value_or(defaultModelID);
        for (const auto& model : catalogue)
            if (model.id == id) {
                done(ChatReply<ChatModel>::success(model));
                return {};
            }
        done(failed<ChatModel>(std::make_exception_ptr(
            ChatGPTFailure::message("choose an available ChatGPT model in intelligence settings."))));
        return {};
    }
    ChatCancel validCredentials(const std::optional<std::string>&,
                                ChatCompletion<std::string> done) override {
        done(ChatReply<std::string>::success("token"));
        return {};
    }
    std::vector<ChatModel> models(const std::optional<std::string>&) const override { return catalogue; }
    ChatCancel answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) override {
        // The cancel function captures an index, not a reference, because later requests can make
        // the vector move its elements. Entries must therefore not be erased while a cancel
        // function may still be called, and the fake must outlive it.
        std::size_t index = requests.size();
        requests.push_back({std::move(request), std::move(done)});
        return [this, index] {
            Request& r = requests[index];
            r.cancelled = true;
            // The completion is taken out and the field cleared before the call, because it may
            // start another request, after which `r` could dangle. The explicit null leaves the
            // field empty whatever the move left in it.
            if (auto finish = std::move(r.done)) {
                r.done = nullptr;
                finish(failed<ChatDone>(std::make_exception_ptr(ChatCancelled())));
            }
        };
    }
    // The accounts whose answers were refused for their tokens, in order.
    std::vector<std::optional<std::string>> expiredAccounts;
    void connectionExpired(const std::optional<std::string>& accountID) override {
        expiredAccounts.push_back(accountID);
    }
    std::string failureMessage(const std::optional<std::string>&,
                               const std::exception_ptr& error) const override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Needs at least one request: back() on an empty vector is undefined.
    Request& last() { return requests.back(); }
    void stream(const std::string& text, AnswerPhase phase = AnswerPhase::writing, bool complete = false) {
        ChatGPTStreamUpdate update;
        update.text = text;
        update.phase = phase;
        update.complete = complete;
        last().request.progress(update);
    }
    // Ends the last request as the client does: the final update, then the end.
    void finish(const std::string& text) {
        stream(text, AnswerPhase::complete, true);
        end(ChatReply<ChatDone>::success({}));
    }
    void end(ChatReply<ChatDone> reply) {
        // Does nothing when the request has already ended or been cancelled, so a finish() after a
        // cancel still sends its update but no second completion.
        if (auto done = std::move(last().done)) {
            last().done = nullptr;
            done(std::move(reply));
        }
    }
    void fail(const ChatGPTFailure& failure) { end(failed<ChatDone>(std::make_exception_ptr(failure))); }
};

struct FakeClaude : ClaudeAnswering {
    std::vector<ClaudeAnswerRequest> requests;
    // Entry i is the completion of request i. The cancel function handed out is empty, so a
    // completion stays here until the test calls it.
    std::vector<ChatCompletion<ChatDone>> pending;

    ChatCancel availableModel(const std::optional<std::string>& modelID,
                              ChatCompletion<ChatModel> done) override {
        // There is no catalogue to check against: whatever id is asked for comes back as an
        // available model.
        done(ChatReply<ChatModel>::success(
            ChatModel{modelID.value_or("claude-test"), "Claude Test", false, {}}));
        return {};
    }
    ChatCancel answer(ClaudeAnswerRequest request, ChatCompletion<ChatDone> done) override {
        requests.push_back(std::move(request));
        pending.push_back(std::move(done));
        return {};
    }
    std::string failureMessage(const std::exception_ptr&) const override { return "Claude failed."; }
};

struct FakeWebTools : ChatWebTools {
    // What a query finds; unknown queries find nothing.
    std::map<std::string, std::vector<WebSearchResult>> results;
    std::map<std::string, std::string> pages;
    std::vector<std::string> searches;
    std::vector<std::string> reads;

    ChatCancel search(const std::string& query, bool,
                      ChatCompletion<std::vector<WebSearchResult>> done) override {
        // Recorded before the completion runs, since that may search again from inside this call;
        // the list then still shows the searches in order, repeats included.
        searches.push_back(query);
        // For an unknown query the [] adds an empty entry to the map and returns it, so the reply
        // is a success with no results, not a failure. Pages below work the same way with empty
        // text.
        done(ChatReply<std::vector<WebSearchResult>>::success(results[query]));
        return {};
    }
    ChatCancel readPage(const std::string& url, ChatCompletion<std::string> done) override {
        reads.push_back(url);
        done(ChatReply<std::string>::success(pages[url]));
        return {};
    }
};

}  // namespace mirl::test
