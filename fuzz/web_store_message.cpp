// A store page message is whatever a page's script posted, from a page at whatever address: the
// first line is the tab's address and the frame's origin, the rest the message's body. It is
// dropped, or it acts on the listing of a store page the tab shows.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/base/UrlValue.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/WebStoreBridge.h"
#include "core/tabs/PageScriptMessages.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [line, rest] = fuzz::lineAndRest(fuzz::text(data, size));
    JsonValue body;
    try {
        body = parseJson(rest);
    } catch (const std::exception&) {
        return 0;
    }
    std::string address(line);
    auto url = Url::parse(address);
    // The frame's origin as the web process would report it for a frame at that address.
    std::string origin = "null";
    if (url && url->scheme() && url->host()) {
        origin = *url->scheme() + "://" + *url->host();
        if (url->port()) origin += ":" + std::to_string(*url->port());
    }
    for (const auto& action : readScriptMessage("mirlStore", body, {true, 1, true, origin})) {
        const auto* message = std::get_if<StoreMessage>(&action);
        fuzz::require(message && (message->action == "state" || message->action == "install"));
        WebStoreMessage facts{message->action,
                              message->named ? std::optional<std::string>(message->id) : std::nullopt, true,
                              origin, address};
        if (auto id = webStoreListing(facts, defaultWebStoreOrigin)) {
            fuzz::require(isWebStorePage(address, defaultWebStoreOrigin));
            fuzz::require(CRXVerifier::storeID(*id).has_value() &&
                          *id == *CRXVerifier::storeID(address, {"chromewebstore.google.com"}));
            fuzz::require(!message->named || message->id == *id);
        }
    }
    return 0;
}
