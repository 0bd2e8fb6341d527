#include "core/ai/ChatSearchPresentation.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

const char* chatProviderLine(AIProvider provider) {
    switch (provider) {
        case AIProvider::chatgpt:
            return "web answers, with the sources attached.";
        case AIProvider::claude:
            return "answers from Claude, with the sources attached.";
        case AIProvider::onDevice:
        case AIProvider::privateCloud:
            return "web sources, summarized on this computer.";
    }
    return "web answers, with the sources attached.";
}

const char* chatComposerFooter(std::string_view draft, AIProvider provider, bool chatGPTConnected) {
    if (draft.size() > 8000) return "shorten your question to continue";
    if (provider == AIProvider::claude) return "using Anthropic API";
    if (provider == AIProvider::onDevice || provider == AIProvider::privateCloud)
        return "generated on this computer";
    return chatGPTConnected ? "using ChatGPT plan" : "connect ChatGPT to search";
}

const char* chatDraftPlaceholder(bool hasTurns) { return hasTurns ? "ask a follow-up…" : "search the web…"; }

bool canSendDraft(std::string_view draft, bool providerReady, bool searching, bool editing) {
    std::string_view question = trimmedWhitespaceAndNewlines(draft);
    return !editing && providerReady && !searching && !question.empty() && question.size() <= 8000;
}

std::string chatVersionLabel(std::pair<std::size_t, std::size_t> position) {
    return std::to_string(position.first + 1) + " / " + std::to_string(position.second);
}

ChatSourceCards chatSourceCards(const std::vector<ChatGPTCitation>& citations, bool expanded) {
    constexpr std::size_t collapsed = 4;
    ChatSourceCards cards;
    std::vector<std::string> seen;
    for (const auto& citation : citations) {
        if (std::find(seen.begin(), seen.end(), citation.url) != seen.end()) continue;
        seen.push_back(citation.url);
        if (expanded || seen.size() <= collapsed) cards.visible.push_back(citation);
    }
    cards.count = seen.size();
    if (cards.count > collapsed)
        cards.toggleTitle = expanded ? "show fewer" : "show all " + std::to_string(cards.count);
    return cards;
}

ChatLinkAction chatLinkAction(std::string_view address, std::string_view usageAddress) {
    if (address == usageAddress) return ChatLinkAction::openExternally;
    auto url = Url::parse(address);
    if (!url || !url->scheme() || (*url->scheme() != "http" && *url->scheme() != "https"))
        return ChatLinkAction::ignore;
    if (!url->host() || url->host()->empty() || url->user() || url->password()) return ChatLinkAction::ignore;
    return ChatLinkAction::openTab;
}

}  // namespace mirl
