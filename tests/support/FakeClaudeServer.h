#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "support/LoopbackServer.h"

namespace mirl::test {

// One scripted answer of the fake.
struct FakeClaudeReply {
    int status = 200;
    std::string contentType = "text/event-stream";
    // The body, sent in these pieces (each flushed on its own).
    std::vector<std::string> pieces;
    std::map<std::string, std::string> headers;
    // After the pieces, keep the connection open until the client goes or release() is called.
    bool holdOpen = false;
};

// What the fake heard.
struct FakeClaudeRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string apiKey;
    std::string version;
    std::string accept;
    std::string body;
    JsonValue json;
};

// Claude's API on 127.0.0.1, speaking the Messages API's wire format: "/v1/models" pages and
// streamed "/v1/messages" answers, each taken from a queue the test fills.
class FakeClaudeServer {
public:
    FakeClaudeServer();
    ~FakeClaudeServer();

    // The origin to store under "mirl.claude.apiOrigin".
    std::string origin() const { return server_.url(""); }

    void queueMessages(FakeClaudeReply reply);
    // The next answer: one that writes these pieces of text and stops.
    void queueAnswer(const std::vector<std::string>& pieces);
    // The next answer: one that writes `text` and then searches the web for `query`.
    void queueWebSearch(const std::string& text, const std::string& query);
    void queueModels(FakeClaudeReply reply);
    // A models page of these ids with "haiku"-style display names.
    static FakeClaudeReply modelsPage(const std::vector<std::string>& ids, bool hasMore = false,
                                      const std::string& lastID = "");

    // Lets a held stream end.
    void release();
    std::vector<FakeClaudeRequest> requests() const;
    std::vector<FakeClaudeRequest> requests(const std::string& path) const;
    // Whether a held stream saw its client go.
    bool clientLeft() const;

private:
    FakeClaudeReply next(std::deque<FakeClaudeReply>& queue);
    void serve(const httplib::Request& request, httplib::Response& response,
               std::deque<FakeClaudeReply>& queue);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FakeClaudeReply> messages_;
    std::deque<FakeClaudeReply> models_;
    std::vector<FakeClaudeRequest> seen_;
    bool released_ = false;
    bool clientLeft_ = false;
    bool stopping_ = false;
    LoopbackServer server_;
};

// Server-sent events of a response: one "event:"/"data:" pair per payload.
std::string sse(const JsonValue& payload);
// A whole response that writes the text in these pieces and stops with the reason.
std::vector<std::string> claudeTextStream(const std::vector<std::string>& pieces,
                                          const std::string& stopReason = "end_turn");
// A whole response that writes `text` (none when empty) and then calls the tools, each a name
// and its input, the input sent in two pieces.
std::vector<std::string> claudeToolStream(const std::string& text,
                                          const std::vector<std::pair<std::string, JsonValue>>& calls);

}  // namespace mirl::test
