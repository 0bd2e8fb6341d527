/*
 * Turns the stored service settings into the addresses ChatGPT requests go to. fromDefaults starts
 * from the struct's built-in origins and replaces one when its setting is a string that
 * serviceOrigin accepts; the request URLs are then built on apiOrigin through apiBase.
 */
#include "core/ai/ChatGPTEndpoints.h"

#include "core/base/UserDefaults.h"

namespace mirl {

namespace {

bool isLoopbackServiceHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

}  // namespace

std::optional<std::string> serviceOrigin(const std::string& text) {
    std::string trimmed = text;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    auto url = Url::parse(trimmed);
    if (!url || !url->scheme() || !url->host() || url->host()->empty()) return std::nullopt;
    if (url->user() || url->password() || url->query() || url->fragment()) return std::nullopt;
    if (!url->path().empty() && url->path() != "/") return std::nullopt;
    const std::string& scheme = *url->scheme();
    if (scheme != "https" && !(scheme == "http" && isLoopbackServiceHost(*url->host()))) return std::nullopt;
    std::string origin = scheme + "://" + *url->host();
    if (url->port()) origin += ":" + std::to_string(*url->port());
    return origin;
}

ChatGPTEndpoints ChatGPTEndpoints::fromDefaults(const UserDefaults& defaults) {
    ChatGPTEndpoints endpoints;
    auto read = [&defaults](const char* key, std::string& into) {
        auto value = defaults.value(key);
        if (!value || !value->isString()) return;
        if (auto origin = serviceOrigin(value->asString())) into = *origin;
    };
    read(authOriginKey, endpoints.authOrigin);
    read(apiOriginKey, endpoints.apiOrigin);
    read(webOriginKey, endpoints.webOrigin);
    return endpoints;
}

// The parse result is dereferenced unchecked, so apiOrigin must stay a parseable origin, as the
// default and serviceOrigin's results are.
Url ChatGPTEndpoints::responsesURL() const { return *Url::parse(apiBase() + "/responses"); }
Url ChatGPTEndpoints::modelsURL() const { return *Url::parse(apiBase() + "/models"); }

}  // namespace mirl
