/*
 * Answers the model client over real HTTP from a queue that the test fills. The test's thread
 * scripts replies and reads the records, while the server's threads take replies and add records,
 * so `lock_` guards what they share. A handler only chooses the reply; its body is written
 * afterwards by a content provider, which the server calls again with the growing offset until it
 * says it is done. A provider may stop at a set byte until release() is called.
 */
#include "support/FakeResponsesService.h"

#include <thread>

namespace mirl::test {

FakeResponsesService::FakeResponsesService() {
    server_.server.Post(
        "/v1/responses", [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                // Held only while the request is recorded and its reply taken, not while the body
                // is sent, so a slow or held reply doesn't block script() or received().
                std::lock_guard guard(lock_);
                Received seen;
                seen.authorization = request.get_header_value("Authorization");
                seen.accept = request.get_header_value("Accept");
                // A body that isn't JSON is still recorded, with `body` left at its default value.
                try {
                    seen.body = parseJson(request.body);
                } catch (const JsonError&) {
                }
                received_.push_back(std::move(seen));
                // A request beyond the script gets an error with a recognisable code instead of
                // waiting for a reply.
                if (replies_.empty()) {
                    reply.status = 500;
                    reply.contentType = "application/json";
                    reply.body = R"({"error":{"code":"no_scripted_reply"}})";
                } else {
                    reply = std::move(replies_.front());
                    replies_.pop_front();
                }
            }
            response.status = reply.status;
            for (const auto& header : reply.headers) response.set_header(header.first, header.second);
            // A cut beyond the end leaves the body whole, and a cut at 0 empties it. The shortened
            // body then ends like any other, so the client sees a complete response and not a
            // broken connection.
            std::string body = reply.cutAfter ? reply.body.substr(0, *reply.cutAfter) : reply.body;
            // Paced replies are written by this provider alone, which doesn't look at `holdAfter`.
            if (reply.betweenEvents.count() > 0) {
                response.set_chunked_content_provider(
                    reply.contentType, [body = std::move(body), pause = reply.betweenEvents](
                                           std::size_t offset, httplib::DataSink& sink) {
                        // Finds the blank line that closes the next event. With two events of 9
                        // bytes each, offset 0 finds it at 7 and sends 7 + 2 - 0 = 9 bytes; offset
                        // 9 finds it at 16 and sends 16 + 2 - 9 = 9, which reaches 18 and ends the
                        // reply. Text after the last blank line goes out as one final piece.
                        const std::size_t end = body.find("\n\n", offset);
                        const std::size_t piece =
                            end == std::string::npos ? body.size() - offset : end + 2 - offset;
                        if (piece > 0) sink.write(body.data() + offset, piece);
                        if (offset + piece >= body.size())
                            sink.done();
                        else
                            std::this_thread::sleep_for(pause);
                        // False would tell the server to give up on the response.
                        return true;
                    });
                return;
            }
            // Streamed in small pieces, as a service writes its events while it answers.
            response.set_chunked_content_provider(reply.contentType,
                                                  provider(std::move(body), 64, reply.holdAfter));
        });
    server_.server.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        modelAuthorizations_.push_back(request.get_header_value("Authorization"));
        // The list is copied into the response or the provider while the lock is held. The
        // provider runs after this handler has returned, so it can take the lock for its own wait.
        if (!holdModelsAfter_) return response.set_content(models_, "application/json");
        response.set_chunked_content_provider("application/json", provider(models_, 65536, holdModelsAfter_));
    });
    // Started last, when both routes are in place.
    server_.start();
}

// Wakes providers still waiting at their hold, which would otherwise keep their server threads
// blocked.
FakeResponsesService::~FakeResponsesService() { release(); }

// The piece that would cross the hold is shortened to end on it, so that a later call arrives at
// exactly that offset. For 200 bytes in pieces of 64 with a hold at 100, the calls send 0 to 64
// and 64 to 100, wait, then send 100 to 164 and 164 to 200. A hold at 0 waits before the first
// byte; a hold at or past the end of a non-empty body never waits.
httplib::ContentProviderWithoutLength FakeResponsesService::provider(std::string body, std::size_t piece,
                                                                     std::optional<std::size_t> holdAfter) {
    return [this, body = std::move(body), piece, holdAfter](std::size_t offset, httplib::DataSink& sink) {
        std::size_t end = std::min(body.size(), offset + piece);
        if (holdAfter && offset < *holdAfter) {
            end = std::min(end, *holdAfter);
        } else if (holdAfter && offset == *holdAfter) {
            std::unique_lock guard(lock_);
            // Waiting gives up the lock, so other requests and the test can go on. The condition
            // also covers a release() that came before the wait.
            releasedChanged_.wait(guard, [this] { return released_; });
        }
        if (offset < end) sink.write(body.data() + offset, end - offset);
        if (end >= body.size()) sink.done();
        return true;
    };
}

void FakeResponsesService::setModels(std::string body, std::optional<std::size_t> holdAfter) {
    std::lock_guard guard(lock_);
    models_ = std::move(body);
    holdModelsAfter_ = holdAfter;
}

void FakeResponsesService::release() {
    {
        std::lock_guard guard(lock_);
        // Never set back to false: after one release, later replies with a hold go straight
        // through.
        released_ = true;
    }
    releasedChanged_.notify_all();
}

std::vector<std::string> FakeResponsesService::modelListAuthorizations() {
    // Gives a copy, since a server thread may add to the list as soon as the lock is dropped.
    std::lock_guard guard(lock_);
    return modelAuthorizations_;
}

void FakeResponsesService::script(Reply reply) {
    std::lock_guard guard(lock_);
    replies_.push_back(std::move(reply));
}

std::vector<FakeResponsesService::Received> FakeResponsesService::received() {
    std::lock_guard guard(lock_);
    return received_;
}

std::string FakeResponsesService::event(const JsonValue& data) { return "data: " + writeJson(data) + "\n\n"; }

std::string FakeResponsesService::textDelta(const std::string& text) {
    return "event: response.output_text.delta\n" +
           event(JsonValue::object({{"type", "response.output_text.delta"}, {"delta", text}}));
}

std::string FakeResponsesService::completed(const std::string& text, std::vector<JsonValue> extraOutput) {
    JsonValue::Array output;
    // Without text there is no message item at all, which is what callsResponse() relies on to
    // send calls alone.
    if (!text.empty())
        output.push_back(JsonValue::object(
            {{"type", "message"},
             {"role", "assistant"},
             {"content",
              JsonValue::array({JsonValue::object(
                  {{"type", "output_text"}, {"text", text}, {"annotations", JsonValue::array()}})})}}));
    for (auto& item : extraOutput) output.push_back(std::move(item));
    return event(JsonValue::object(
        {{"type", "response.completed"},
         {"response",
          JsonValue::object({{"status", "completed"}, {"output", JsonValue::array(std::move(output))}})}}));
}

JsonValue FakeResponsesService::functionCall(const std::string& callID, const std::string& name,
                                             const JsonValue& arguments) {
    return JsonValue::object({{"type", "function_call"},
                              {"call_id", callID},
                              {"namespace", "mirl"},
                              {"name", name},
                              {"arguments", writeJson(arguments)}});
}

std::string FakeResponsesService::callsResponse(const std::vector<JsonValue>& calls) {
    return completed("", calls);
}

}  // namespace mirl::test
