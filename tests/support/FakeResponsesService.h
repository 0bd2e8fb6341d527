#pragma once

// The Responses API on 127.0.0.1 as a test scripts it: each POST of "/v1/responses" takes the
// next scripted reply (a status, headers and the server-sent events, streamed in small pieces,
// or cut short) and is recorded with its token and JSON body.

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "support/LoopbackServer.h"

namespace mirl::test {

class FakeResponsesService {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "text/event-stream";
        std::vector<std::pair<std::string, std::string>> headers;
        // The body as sent; for a stream, the events in wire form.
        std::string body;
        // Stop after this many bytes of the body, ending the reply cleanly.
        std::optional<std::size_t> cutAfter;
        // Send this many bytes of the body, then wait for `release()` before the rest: a reader
        // that ends before then did so on what had come so far.
        std::optional<std::size_t> holdAfter;
        // When set, the body goes an event at a time, this long apart: the pace of a service that
        // writes its answer as it thinks, on the server's own thread.
        std::chrono::milliseconds betweenEvents{0};
    };
    struct Received {
        std::string authorization;
        std::string accept;
        JsonValue body;
    };

    FakeResponsesService();
    ~FakeResponsesService();

    void script(Reply reply);
    std::vector<Received> received();
    // "http://127.0.0.1:<port>/v1/responses".
    std::string responsesURL() const { return server_.url("/v1/responses"); }
    // "http://127.0.0.1:<port>": the API origin of a program that answers through this service.
    std::string origin() const { return server_.url(""); }
    // The body of "/v1/models"; one listed model, "gpt-test", unless a test gives another.
    void setModels(std::string body, std::optional<std::size_t> holdAfter = std::nullopt);
    // Lets every held reply send the rest of its body.
    void release();
    std::vector<std::string> modelListAuthorizations();

    // Wire forms of the events the service sends.
    static std::string event(const JsonValue& data);
    static std::string textDelta(const std::string& text);
    // A completed response whose output is the assistant's text (and the given extra items).
    static std::string completed(const std::string& text, std::vector<JsonValue> extraOutput = {});
    static JsonValue functionCall(const std::string& callID, const std::string& name,
                                  const JsonValue& arguments);
    // A stream that asks for the calls: no text, only the function call items.
    static std::string callsResponse(const std::vector<JsonValue>& calls);

private:
    // Writes `body` in pieces of `piece` bytes, waiting at `holdAfter` until released.
    httplib::ContentProviderWithoutLength provider(std::string body, std::size_t piece,
                                                   std::optional<std::size_t> holdAfter);

    LoopbackServer server_;
    std::mutex lock_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    std::deque<Reply> replies_;
    std::vector<Received> received_;
    std::string models_ = R"({"data":[{"slug":"gpt-test","display_name":"GPT Test","visibility":"list"}]})";
    std::optional<std::size_t> holdModelsAfter_;
    std::vector<std::string> modelAuthorizations_;
};

}  // namespace mirl::test
