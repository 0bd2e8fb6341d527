/*
 * Decides whether a message from a page may act on an extension listing, and builds the scripts
 * that store pages run. Addresses are cut down by httpsSite to a lowercased host and an optional
 * port, which isWebStorePage compares, so paths and queries play no part in that check.
 * webStoreListing applies it to the frame's origin and to the tab's address before it reads the
 * listing's id from the latter. Values put into scripts go through writeJson, so they arrive as
 * literals.
 */
#include "core/extensions/WebStoreBridge.h"

#include "core/base/JsonValue.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/base/UserDefaults.h"
#include "core/extensions/CRXVerifier.h"

namespace mirl {

namespace {

struct Site {
    std::string host;
    std::optional<int> port;
};

std::optional<Site> httpsSite(std::string_view address) {
    auto url = Url::parse(address);
    if (!url || url->scheme() != "https" || !url->host() || url->host()->empty()) return std::nullopt;
    return Site{asciiLowercased(*url->host()), url->port()};
}

}  // namespace

std::string webStoreOrigin(const UserDefaults* defaults) {
    auto value = defaults ? defaults->string(webStoreOriginKey) : std::nullopt;
    if (value && httpsSite(*value)) return *value;
    return defaultWebStoreOrigin;
}

bool isWebStorePage(std::string_view address, const std::string& storeOrigin) {
    auto store = httpsSite(storeOrigin);
    auto page = httpsSite(address);
    if (!store || !page || page->host != store->host) return false;
    // 443 and no port count as equal here. A store on 8443 falls through to the last line, where a
    // page without a port compares unequal.
    if (!store->port || *store->port == 443) return !page->port || *page->port == 443;
    return page->port == store->port;
}

std::optional<std::string> webStoreListing(const WebStoreMessage& message, const std::string& storeOrigin) {
    if (!message.mainFrame) return std::nullopt;
    // The frame's own origin, as the web process reports it, and the tab's page both lie on the
    // store: a page can't speak for the store from elsewhere.
    if (!isWebStorePage(message.frameOrigin + "/", storeOrigin)) return std::nullopt;
    if (!isWebStorePage(message.pageAddress, storeOrigin)) return std::nullopt;
    auto store = httpsSite(storeOrigin);
    // The id comes from the address the tab shows, not from the message. `store` holds a value
    // here, since isWebStorePage has already parsed the same origin.
    auto id = CRXVerifier::storeID(message.pageAddress, {store->host});
    if (!id) return std::nullopt;
    if (message.id && *message.id != *id) return std::nullopt;
    return id;
}

// The `?.` makes the call do nothing on a page that hasn't defined the function.
std::string webStoreStateScript(const std::string& id, bool installed, bool busy) {
    return "globalThis.mirlStoreState?.(" +
           writeJson(JsonValue::object({{"id", id}, {"installed", installed}, {"busy", busy}})) + ")";
}

std::optional<std::string> webStorePageScript(const std::string& storeOrigin) {
    // Read once, on the first call; a failed read is kept too, so later calls give none as well.
    static const std::optional<std::string> script = resourceBytes("scripts/page/web-store.js");
    if (!script) return std::nullopt;
    // The script is a function of the store's origin.
    return "(" + *script + ")(" + writeJson(JsonValue(storeOrigin)) + ");\n";
}

}  // namespace mirl
