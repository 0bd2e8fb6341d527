#include "core/ai/ChatLinks.h"

#include "core/ai/ChatSearchPresentation.h"

namespace mirl {

std::optional<Url> publicWebURL(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !url->scheme() || (*url->scheme() != "https" && *url->scheme() != "http"))
        return std::nullopt;
    if (!url->host() || url->host()->empty() || url->user() || url->password()) return std::nullopt;
    return url;
}

std::optional<Uuid> chatContextID(std::string_view address) {
    auto url = Url::parse(address);
    if (!url || url->scheme() != "mirl" || url->host() != "chat-context") return std::nullopt;
    std::string_view path = url->path();
    if (!path.starts_with('/')) return std::nullopt;
    return Uuid::fromString(path.substr(1));
}

SideChatLinkAction sideChatLinkAction(std::string_view address) {
    if (chatContextID(address)) return SideChatLinkAction::contextPreview;
    switch (chatLinkAction(address, chatGPTUsageURL)) {
        case ChatLinkAction::openTab:
            return SideChatLinkAction::openTab;
        case ChatLinkAction::openExternally:
            return SideChatLinkAction::openExternally;
        case ChatLinkAction::ignore:
            break;
    }
    return SideChatLinkAction::ignore;
}

}  // namespace mirl
