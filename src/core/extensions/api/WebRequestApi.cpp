/*
 * Registers and removes a page's request listeners through the port, which does the keeping; this
 * object stores no listener itself. Each call that succeeds resolves with a default JsonValue.
 */
#include "core/extensions/api/WebRequestApi.h"

namespace mirl {

namespace {

class WebRequestApi final : public ExtensionApiNamespace {
public:
    explicit WebRequestApi(WebRequestApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "webRequest"; }
    std::string_view permission() const override { return "webRequest"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& args = request.call.args;
        // Accepted without doing anything.
        if (api == "webRequest.handlerBehaviorChanged")
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        if (api == "webRequest.removeListener") {
            // The second argument is the number of the listener to drop.
            if (!args[1].isInteger())
                return reply(ExtensionApiAnswer::reject("Wrong arguments for " + api + "."));
            port_.drop(request, args[1].asInteger());
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        // Each name not handled above ends up here and is read as a new listener, so a further
        // method needs its branch before this line. Whether the extension may block requests is
        // looked up now, as the listener is registered.
        port_.keep(request, readRequestListener(request.source.key, args,
                                                holdsApiPermission(request.record, "webRequestBlocking")));
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

private:
    WebRequestApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeWebRequestApi(WebRequestApiPort port) {
    return std::make_unique<WebRequestApi>(std::move(port));
}

}  // namespace mirl
