#include "core/ai/ChatLinks.h"

namespace mirl {

std::optional<Url> publicWebURL(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !url->scheme() || (*url->scheme() != "https" && *url->scheme() != "http"))
        return std::nullopt;
    if (!url->host() || url->host()->empty() || url->user() || url->password()) return std::nullopt;
    return url;
}

}  // namespace mirl
