// A one-off native message from an extension's page, as JSON from the input, to the browser's
// own hosts or another: a decision for every message, and every other host refused.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/extensions/NativeMessaging.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [line, rest] = fuzz::lineAndRest(fuzz::text(data, size));
    JsonValue message;
    try {
        message = parseJson(rest);
    } catch (const JsonError&) {
        return 0;
    }
    InstalledExtension record;
    NativeMessageInputs inputs;
    inputs.baseURL = "webkit-extension://abc/";
    inputs.fonts = {"Cantarell", "DejaVu Sans"};
    for (bool known : {false, true}) {
        inputs.record = known ? &record : nullptr;
        inputs.hasUserScripts = known;
        inputs.hasHiddenDocument = !known;
        for (const std::optional<std::string>& host :
             {std::optional<std::string>(), std::optional<std::string>(compatibilityHost),
              std::optional<std::string>(userScriptsHost), std::optional<std::string>(line)}) {
            auto decision = decideNativeMessage(message, host, inputs);
            if (host != compatibilityHost)
                fuzz::require(decision.kind == NativeMessageDecision::Kind::reply && decision.error);
            // A port reaches only the user-script host of a sender that has a manager.
            fuzz::require(!nativePortRefusal(host, known) == (known && host == userScriptsHost));
        }
    }
    return 0;
}
