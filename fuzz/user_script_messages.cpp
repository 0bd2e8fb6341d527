// What a user-script manager and its scripts send the browser: the first line is "page", "port"
// or a userScripts method, the rest its JSON. A page's message is answered once, with a value or
// a text; a method stores only normalized registrations within the limits, or changes nothing;
// the background's port messages change nothing they don't name.
#include <vector>

#include "FuzzSupport.h"
#include "core/base/MainQueue.h"
#include "core/extensions/UserScriptHost.h"

using namespace mirl;

namespace {

// Time-outs wait; an input ends before any would fire.
class HeldQueue final : public MainQueue {
public:
    TaskID post(std::function<void()> task) override { return postAfter({}, std::move(task)); }
    TaskID postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
        tasks.push_back(std::move(task));
        return tasks.size();
    }
    void cancel(TaskID) override {}
    std::vector<std::function<void()>> tasks;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [line, rest] = fuzz::lineAndRest(fuzz::text(data, size));
    JsonValue body;
    try {
        body = parseJson(rest);
    } catch (const std::exception&) {
        return 0;
    }
    const auto& root = fuzz::scratchFolder();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    std::filesystem::create_directories(root / "runtime");
    HeldQueue queue;
    UserScriptHost host(Uuid(), "abc", "webkit-extension://abc/", {"userScripts"}, root, {}, queue);
    host.handleMethod("configureWorld", parseJson(R"({"worldId": "w", "messaging": true})"));
    std::vector<JsonValue> sent;
    host.attachPort([&](const JsonValue& message) { sent.push_back(message); });
    UserScriptFrame frame;
    frame.view = "v";
    frame.world = host.worldName("w");
    frame.url = "https://example.com/";
    frame.attached = frame.reachable = true;
    if (line == "page") {
        int answers = 0;
        host.handlePageMessage(frame, body, [&](bool succeeded, const JsonValue& value) {
            ++answers;
            fuzz::require(succeeded || value.isString());
        });
        // A message to the background waits for its reply; everything else is answered at once.
        fuzz::require(answers == 1 || (answers == 0 && host.pendingCount() == 1));
        fuzz::require(host.connectionCount() <= 1 && host.clientCount() <= 1);
    } else if (line == "port") {
        host.portMessage(body);
        fuzz::require(host.connectionCount() == 0 && host.pendingCount() == 0);
    } else {
        auto before = host.registrations().scripts();
        try {
            host.handleMethod(std::string(line), body);
        } catch (const std::exception&) {
            fuzz::require(host.registrations().scripts() == before);
            return 0;
        }
        fuzz::require(host.registrations().scripts().size() <= UserScriptRegistrations::mostRegistrations);
        for (const auto& script : host.registrations().scripts())
            fuzz::require(host.registrations().validatedScript(script) == script);
        host.plans({"<all_urls>"}, {});
    }
    host.stop();
    return 0;
}
