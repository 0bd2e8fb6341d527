#include "core/ai/ChatLinks.h"

namespace mirl {

std::optional<Url> publicWebURL(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !url->scheme() || (*url->scheme() != "https" && *url->scheme() != "http"))
        return std::nullopt;
    if (!url->host() || url->host()->empty() || url->user() || url->password()) return std::nullopt;
    return url;
}

std::optional<Uuid> chatContextID(const Url& url) {
    if (url.scheme() != "mirl" || url.host() != "chat-context") return std::nullopt;
    if (url.user() || url.password() || url.query() || url.fragment() || url.port()) return std::nullopt;
    const std::string& path = url.path();
    if (path.size() < 2 || path[0] != '/' || path.find('/', 1) != std::string::npos) return std::nullopt;
    return Uuid::fromString(std::string_view(path).substr(1));
}

bool isLinkable(const ChatGPTCitation& citation) {
    if (!citation.pageContextID) return publicWebURL(citation.url).has_value();
    auto url = Url::parse(citation.url);
    return url && chatContextID(*url) == citation.pageContextID;
}

}  // namespace mirl
