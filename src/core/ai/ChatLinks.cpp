/*
 * Sorts addresses into web links, chat-context links and ones that lead nowhere. A string is
 * parsed first, and a failed parse counts as no link. The side chat tests for a chat-context link
 * before it asks chatLinkAction about the rest.
 */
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

std::optional<Uuid> chatContextID(const Url& url) {
    if (url.scheme() != "mirl" || url.host() != "chat-context") return std::nullopt;
    if (url.user() || url.password() || url.query() || url.fragment() || url.port()) return std::nullopt;
    const std::string& path = url.path();
    // Needs a slash, at least one more character and no second slash: "/abc" goes on to the UUID
    // parse, while "/", "/a/b" and "/abc/" stop here.
    if (path.size() < 2 || path[0] != '/' || path.find('/', 1) != std::string::npos) return std::nullopt;
    return Uuid::fromString(std::string_view(path).substr(1));
}

bool isLinkable(const ChatGPTCitation& citation) {
    if (!citation.pageContextID) return publicWebURL(citation.url).has_value();
    auto url = Url::parse(citation.url);
    // An address that names no context gives an empty optional, which can't equal the set
    // pageContextID.
    return url && chatContextID(*url) == citation.pageContextID;
}

std::optional<Uuid> chatContextID(std::string_view address) {
    auto url = Url::parse(address);
    if (!url) return std::nullopt;
    return chatContextID(*url);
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
