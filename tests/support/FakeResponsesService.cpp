#include "support/FakeResponsesService.h"

namespace mirl::test {

FakeResponsesService::FakeResponsesService() {
    server_.server.Post(
        "/v1/responses", [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                std::lock_guard guard(lock_);
                Received seen;
                seen.authorization = request.get_header_value("Authorization");
                seen.accept = request.get_header_value("Accept");
                try {
                    seen.body = parseJson(request.body);
                } catch (const JsonError&) {
                }
                received_.push_back(std::move(seen));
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
            std::string body = reply.cutAfter ? reply.body.substr(0, *reply.cutAfter) : reply.body;
            // Streamed in small pieces, as a service writes its events while it answers.
            response.set_chunked_content_provider(
                reply.contentType, [body = std::move(body)](std::size_t offset, httplib::DataSink& sink) {
                    if (offset < body.size()) {
                        std::size_t piece = std::min<std::size_t>(64, body.size() - offset);
                        sink.write(body.data() + offset, piece);
                    }
                    if (offset + 64 >= body.size()) sink.done();
                    return true;
                });
        });
    server_.server.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock_);
        modelAuthorizations_.push_back(request.get_header_value("Authorization"));
        response.set_content(models_, "application/json");
    });
    server_.start();
}

void FakeResponsesService::setModels(std::string body) {
    std::lock_guard guard(lock_);
    models_ = std::move(body);
}

std::vector<std::string> FakeResponsesService::modelListAuthorizations() {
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
