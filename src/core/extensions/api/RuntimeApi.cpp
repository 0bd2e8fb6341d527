/*
 * Answers the "runtime" calls by turning each request into calls on the functions of a
 * RuntimeApiPort, and holds no state besides that port. Requests enter through perform, which
 * turns content scripts away from the calls meant for the extension's own pages and then branches
 * on the call's name. Native messages are first judged by decideNativeMessage and then carried out
 * here. The port calls share one stored port id per extension, reached through nativePort, so a
 * connect has to come before messages and a disconnect under that id.
 */
#include "core/extensions/api/RuntimeApi.h"

#include <set>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/NativeMessaging.h"
#include "core/extensions/UserScriptHost.h"

namespace mirl {

namespace {

// The calls that reach only the extension's own pages.
bool forOwnPages(std::string_view api) {
    // reachesContentScripts answers true for the whole namespace, so a call that takes serves and
    // this list leaves out is open to content scripts.
    return api == "runtime.openOptionsPage" || api == "runtime.setUninstallURL" || api == "runtime.reload" ||
           api == "runtime.connectNative" || api == "runtime.nativePortMessage" ||
           api == "runtime.nativePortDisconnect";
}

class RuntimeApi final : public ExtensionApiNamespace {
public:
    explicit RuntimeApi(RuntimeApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "runtime"; }
    // Content scripts reach the platform, their reports and native messages; forOwnPages says
    // the rest.
    bool reachesContentScripts() const override { return true; }
    // A name added here needs its own branch in perform as well: what no branch catches ends in
    // answerNativePort, which handles a name it doesn't compare as a disconnect.
    bool takes(std::string_view api) const override {
        static const std::set<std::string_view, std::less<>> served{
            "runtime.getPlatformInfo", "runtime.openOptionsPage",   "runtime.setUninstallURL",
            "runtime.reload",          "runtime.diagnostic",        "runtime.sendNativeMessage",
            "runtime.connectNative",   "runtime.nativePortMessage", "runtime.nativePortDisconnect"};
        return served.count(api) > 0;
    }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& args = request.call.args;
        // Tested before any port function runs, so a refused content script has no effect on the
        // extension; it gets the same text as for an unsupported call.
        if (request.source.contentScript && forOwnPages(api))
            return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
        if (api == "runtime.getPlatformInfo") return reply(ExtensionApiAnswer::resolve(platformInfo()));
        if (api == "runtime.diagnostic") {
            // Reporting is optional: without a report function the call still resolves, with the
            // report dropped.
            if (port_.report) port_.report(request.recordID, args[0].asString(), args[1].asString());
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        if (api == "runtime.openOptionsPage") {
            if (auto refusal = port_.openOptionsPage(request.recordID))
                return reply(ExtensionApiAnswer::reject(*refusal));
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        if (api == "runtime.setUninstallURL") {
            const std::string& address = args[0].asString();
            auto url = Url::parse(address);
            // An empty address skips the check and is kept, which clears the earlier one.
            // Otherwise the address must parse and have the scheme http or https in either case:
            // "HTTPS" passes, while "ftp" or text without a scheme is refused and leaves the kept
            // address as it was.
            if (!address.empty() &&
                (!url || !url->scheme() ||
                 (asciiLowercased(*url->scheme()) != "https" && asciiLowercased(*url->scheme()) != "http")))
                return reply(ExtensionApiAnswer::reject("Invalid URL: \"" + address + "\"."));
            port_.keepUninstallURL(request.recordID, address);
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        if (api == "runtime.reload") {
            // Answered before the page that asked goes with the others.
            reply(ExtensionApiAnswer::resolve(JsonValue()));
            return port_.reload(request.recordID);
        }
        if (api == "runtime.sendNativeMessage") return sendNativeMessage(request, std::move(reply));
        answerNativePort(request, std::move(reply));
    }

private:
    // args[0] is the host's name and args[1] the message. The facts about the extension are
    // gathered first, so that decideNativeMessage can choose without reaching the port; the switch
    // then does what it chose.
    void sendNativeMessage(const ExtensionApiRequest& request, ExtensionApiReply reply) {
        const JsonValue& args = request.call.args;
        auto* userScripts = port_.userScripts(request.recordID);
        NativeMessageInputs inputs;
        // Points into the request, so the inputs must not be kept longer than this call.
        inputs.record = &request.record;
        inputs.baseURL = port_.baseURL(request.recordID);
        inputs.hasHiddenDocument = port_.hasHiddenDocument(request.recordID);
        inputs.hasUserScripts = userScripts != nullptr;
        auto decision = decideNativeMessage(args[1], args[0].asString(), inputs);
        if (decision.error) return reply(ExtensionApiAnswer::reject(*decision.error));
        // Successful replies share one shape, the result under "value"; a null there means done
        // with nothing to return.
        auto value = [](JsonValue value) {
            return ExtensionApiAnswer::resolve(JsonValue::object({{"value", std::move(value)}}));
        };
        switch (decision.kind) {
            case NativeMessageDecision::Kind::reply:
                return reply(value(decision.value));
            case NativeMessageDecision::Kind::createHiddenDocument:
                // The answer waits until the document has loaded or failed, which may be after
                // this function returned, so the callback holds its own copies of reply and value.
                return port_.createHiddenDocument(
                    request.recordID, decision.url, [reply, value](std::optional<std::string> failure) {
                        reply(failure ? ExtensionApiAnswer::reject(*failure) : value(JsonValue()));
                    });
            case NativeMessageDecision::Kind::closeHiddenDocument:
                port_.closeHiddenDocument(request.recordID);
                return reply(value(JsonValue()));
            case NativeMessageDecision::Kind::userScripts:
                // The pointer is used unchecked here: this kind may be chosen only where
                // hasUserScripts was true.
                return reply(value(userScripts->handleMethod(decision.method, decision.arguments)));
            default:
                break;
        }
        // Reports and themes change the profile's records, which the extension manager keeps.
        const std::string* operation = stringMember(args[1], "operation");
        // An operation this switch doesn't carry out is refused by its name, or by an empty one
        // where the message has no "operation" string.
        reply(ExtensionApiAnswer::reject(unsupportedCall(operation ? *operation : std::string())));
    }

    // The port of a user-script manager's background to its host.
    void answerNativePort(const ExtensionApiRequest& request, ExtensionApiReply reply) {
        const std::string& api = request.call.api;
        const JsonValue& args = request.call.args;
        auto* userScripts = port_.userScripts(request.recordID);
        const std::string& host = args[0].asString();
        const std::string& portID = args[1].asString();
        // Must stay ahead of the steps below, which use userScripts without testing it again.
        if (auto refusal = nativePortRefusal(host, userScripts != nullptr))
            return reply(ExtensionApiAnswer::reject(*refusal));
        // A reference to the stored id itself, not a copy: assigning or clearing it changes what
        // later calls are compared with.
        std::string& held = *port_.nativePort(request.recordID);
        if (api == "runtime.connectNative") {
            // One port serves the manager: its background's. Its pages would take it away.
            if (!port_.fromBackground(request))
                return reply(ExtensionApiAnswer::reject(
                    "Only the extension’s background connects to the user-script host."));
            // Connecting again replaces the id. After "p1" and then "p2" connect, a message or
            // disconnect that still names "p1" is refused below, so a late disconnect of the old
            // port can't close the new one.
            held = portID;
            port_.attachNativePort(request.recordID, portID);
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        if (portID != held)
            return reply(ExtensionApiAnswer::reject("Attempting to use a disconnected port object"));
        if (api == "runtime.nativePortMessage") {
            userScripts->portMessage(args[2]);
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        }
        // Cleared before the host is told, so the id no longer counts as connected while
        // portDisconnected runs.
        held.clear();
        userScripts->portDisconnected();
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

    RuntimeApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeRuntimeApi(RuntimeApiPort port) {
    return std::make_unique<RuntimeApi>(std::move(port));
}

}  // namespace mirl
