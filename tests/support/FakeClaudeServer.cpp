/*
 * Plays scripted HTTP replies back to a client: a request takes the reply at the front of its
 * route's queue, is recorded, and gets that reply's pieces as a chunked body. The builders at the
 * end turn text and tool calls into the event pieces such a reply carries. Handlers can run on
 * other threads than the test, so mutex_ guards the queues, the record and the flags, while
 * changed_ wakes streams that are held open.
 */
#include "support/FakeClaudeServer.h"

namespace mirl::test {

FakeClaudeServer::FakeClaudeServer() {
    server_.server.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
        serve(request, response, messages_);
    });
    server_.server.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
        serve(request, response, models_);
    });
    // Started last, so no request can arrive before its route exists.
    server_.start();
}

// Lets held streams end before the members go. server_ is declared last and so destroyed first,
// while the mutex, the condition variable and the queues its handlers use still exist.
FakeClaudeServer::~FakeClaudeServer() {
    {
        std::lock_guard guard(mutex_);
        // serve() clears released_ on each request but nothing clears stopping_, so a request that
        // slips in during shutdown is not held either.
        stopping_ = true;
        released_ = true;
    }
    changed_.notify_all();
}

void FakeClaudeServer::queueMessages(FakeClaudeReply reply) {
    std::lock_guard guard(mutex_);
    messages_.push_back(std::move(reply));
}

void FakeClaudeServer::queueAnswer(const std::vector<std::string>& pieces) {
    FakeClaudeReply whole;
    whole.pieces = claudeTextStream(pieces);
    queueMessages(std::move(whole));
}

// The turn stops for the tool call, so a follow-up request to the same route takes the next queued
// reply, or the 500 if none is queued.
void FakeClaudeServer::queueWebSearch(const std::string& text, const std::string& query) {
    FakeClaudeReply call;
    call.pieces = claudeToolStream(text, {{"search_web", JsonValue::object({{"query", query}})}});
    queueMessages(std::move(call));
}

void FakeClaudeServer::queueModels(FakeClaudeReply reply) {
    std::lock_guard guard(mutex_);
    models_.push_back(std::move(reply));
}

// Only builds the reply; the test passes it to queueModels() to have it served. An id "x" is
// listed with the display name "Claude x", and no ids give an empty "data" array.
FakeClaudeReply FakeClaudeServer::modelsPage(const std::vector<std::string>& ids, bool hasMore,
                                             const std::string& lastID) {
    JsonValue data = JsonValue::array();
    for (const auto& id : ids)
        data.push_back(JsonValue::object({{"type", "model"}, {"id", id}, {"display_name", "Claude " + id}}));
    JsonValue page = JsonValue::object({{"data", data}, {"has_more", hasMore}});
    // Without a last id the member is left out altogether, not sent as an empty string.
    if (!lastID.empty()) page["last_id"] = lastID;
    FakeClaudeReply reply;
    reply.contentType = "application/json";
    reply.pieces = {writeJson(page)};
    return reply;
}

// Ends the streams held now. The flag lasts until the next request is taken, so a release made
// ahead of a request does not carry over to it.
void FakeClaudeServer::release() {
    {
        std::lock_guard guard(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<FakeClaudeRequest> FakeClaudeServer::requests() const {
    std::lock_guard guard(mutex_);
    return seen_;
}

// Takes no lock itself: requests() locks the mutex, which is not recursive, and returns a copy.
// Moving entries out of that copy leaves the record intact.
std::vector<FakeClaudeRequest> FakeClaudeServer::requests(const std::string& path) const {
    std::vector<FakeClaudeRequest> out;
    for (auto& request : requests())
        if (request.path == path) out.push_back(request);
    return out;
}

// Once true it stays true for the life of the fake. Only a held stream sets it, not a write that
// fails while pieces are still being sent.
bool FakeClaudeServer::clientLeft() const {
    std::lock_guard guard(mutex_);
    return clientLeft_;
}

void FakeClaudeServer::serve(const httplib::Request& request, httplib::Response& response,
                             std::deque<FakeClaudeReply>& queue) {
    FakeClaudeReply reply;
    {
        std::lock_guard guard(mutex_);
        FakeClaudeRequest seen;
        seen.method = request.method;
        seen.path = request.path;
        // A key repeated in the query keeps its last value, as the map has room for one.
        for (const auto& [key, value] : request.params) seen.query[key] = value;
        seen.apiKey = request.get_header_value("x-api-key");
        seen.version = request.get_header_value("anthropic-version");
        seen.accept = request.get_header_value("Accept");
        seen.body = request.body;
        // A body that is not JSON is no failure here: json keeps its default and the raw text
        // stays in body for the test to look at.
        try {
            if (!request.body.empty()) seen.json = parseJson(request.body);
        } catch (...) {
        }
        seen_.push_back(std::move(seen));
        // The request is on record by now, so one that nobody scripted shows up in requests() as
        // well as getting this error.
        if (queue.empty()) {
            reply.status = 500;
            reply.contentType = "application/json";
            reply.pieces = {R"({"type":"error","error":{"type":"api_error","message":"nothing queued"}})"};
        } else {
            reply = std::move(queue.front());
            queue.pop_front();
        }
        released_ = false;
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // The provider runs after serve() has returned, so the reply and the count of sent pieces live
    // on the heap, shared with the lambda. The status and headers are read before the move empties
    // the reply.
    auto shared = std::make_shared<FakeClaudeReply>(std::move(reply));
    auto sent = std::make_shared<std::size_t>(0);
    // Called again and again until it signals the end or returns false. With two pieces, the first
    // two calls write one each and the third holds or finishes.
    response.set_chunked_content_provider(shared->contentType,
                                          [this, shared, sent](std::size_t, httplib::DataSink& sink) {
                                              if (*sent < shared->pieces.size()) {
                                                  const std::string& piece = shared->pieces[(*sent)++];
                                                  return sink.write(piece.data(), piece.size());
                                              }
                                              if (shared->holdOpen) {
                                                  // Waiting gives the mutex up, which lets release(),
                                                  // the destructor and other requests get in
                                                  // meanwhile.
                                                  std::unique_lock guard(mutex_);
                                                  // Waits for the test's release or for the client to go,
                                                  // checking the socket each time the test changes something
                                                  // and whenever it wakes.
                                                  while (!released_ && !stopping_) {
                                                      if (!sink.is_writable()) {
                                                          clientLeft_ = true;
                                                          changed_.notify_all();
                                                          return false;
                                                      }
                                                      // A client that goes away notifies nobody, so the
                                                      // wait times out every 20 ms to look at the socket
                                                      // again.
                                                      changed_.wait_for(guard, std::chrono::milliseconds(20));
                                                  }
                                              }
                                              sink.done();
                                              return true;
                                          });
}

// Names the event after the payload's "type", or "message" when it has none. The blank line at the
// end is what closes an event for the reader.
std::string sse(const JsonValue& payload) {
    const std::string* type = stringMember(payload, "type");
    return "event: " + (type ? *type : std::string("message")) + "\ndata: " + writeJson(payload) + "\n\n";
}

namespace {

std::string messageStart() {
    return sse(JsonValue::object({{"type", "message_start"},
                                  {"message", JsonValue::object({{"id", "msg_1"},
                                                                 {"type", "message"},
                                                                 {"role", "assistant"},
                                                                 {"content", JsonValue::array()},
                                                                 {"model", "claude-haiku-test"}})}}));
}

// Both closing events share one string, so they go out as a single piece.
std::string messageEnd(const std::string& stopReason) {
    return sse(JsonValue::object({{"type", "message_delta"},
                                  {"delta", JsonValue::object({{"stop_reason", stopReason}})},
                                  {"usage", JsonValue::object({{"output_tokens", 12}})}})) +
           sse(JsonValue::object({{"type", "message_stop"}}));
}

// Adds a whole content block: an empty start, one delta per piece and a stop, all with the same
// index. Two pieces add four entries; no pieces leave just the start and stop.
void appendText(std::vector<std::string>& out, int index, const std::vector<std::string>& pieces) {
    out.push_back(
        sse(JsonValue::object({{"type", "content_block_start"},
                               {"index", index},
                               {"content_block", JsonValue::object({{"type", "text"}, {"text", ""}})}})));
    for (const auto& piece : pieces)
        out.push_back(sse(
            JsonValue::object({{"type", "content_block_delta"},
                               {"index", index},
                               {"delta", JsonValue::object({{"type", "text_delta"}, {"text", piece}})}})));
    out.push_back(sse(JsonValue::object({{"type", "content_block_stop"}, {"index", index}})));
}

}  // namespace

std::vector<std::string> claudeTextStream(const std::vector<std::string>& pieces,
                                          const std::string& stopReason) {
    std::vector<std::string> out{messageStart()};
    appendText(out, 0, pieces);
    out.push_back(messageEnd(stopReason));
    return out;
}

std::vector<std::string> claudeToolStream(const std::string& text,
                                          const std::vector<std::pair<std::string, JsonValue>>& calls) {
    std::vector<std::string> out{messageStart()};
    int index = 0;
    // The index moves on only when there is text, so the first tool call is block 1 with id
    // "toolu_1" after text, and block 0 with id "toolu_0" without.
    if (!text.empty()) appendText(out, index++, {text});
    for (const auto& call : calls) {
        std::string id = "toolu_" + std::to_string(index);
        out.push_back(
            sse(JsonValue::object({{"type", "content_block_start"},
                                   {"index", index},
                                   {"content_block", JsonValue::object({{"type", "tool_use"},
                                                                        {"id", id},
                                                                        {"name", call.first},
                                                                        {"input", JsonValue::object()}})}})));
        std::string input = writeJson(call.second);
        // Cuts by length, not at a JSON boundary: 7 characters become 3 and 4. Neither half need
        // parse alone, so a client has to join them before reading the input.
        std::size_t half = input.size() / 2;
        for (const std::string& piece : {input.substr(0, half), input.substr(half)})
            out.push_back(sse(JsonValue::object(
                {{"type", "content_block_delta"},
                 {"index", index},
                 {"delta", JsonValue::object({{"type", "input_json_delta"}, {"partial_json", piece}})}})));
        out.push_back(sse(JsonValue::object({{"type", "content_block_stop"}, {"index", index}})));
        ++index;
    }
    out.push_back(messageEnd("tool_use"));
    return out;
}

}  // namespace mirl::test
