#include "core/ai/ChatSearchPresentation.h"

#include <glib.h>

#include <algorithm>

#include "core/ai/ChatLinks.h"
#include "core/base/GLibHandle.h"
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
    return publicWebURL(address) ? ChatLinkAction::openTab : ChatLinkAction::ignore;
}

namespace {

void appendMarkupEscaped(std::string& out, std::string_view text) {
    GCharHandle escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    out += escaped.get();
}

void appendMarkupLink(std::string& out, std::string_view href, std::string_view label) {
    out += "<a href=\"";
    appendMarkupEscaped(out, href);
    out += "\">";
    appendMarkupEscaped(out, label);
    out += "</a>";
}

bool isAnswerSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The length of a bare address starting at `at`, 0 for none; closing punctuation stays text.
std::size_t bareAddressLength(std::string_view text, std::size_t at) {
    if (at > 0 && !isAnswerSpace(text[at - 1]) && text[at - 1] != '(') return 0;
    std::string_view rest = text.substr(at);
    std::size_t prefix = 0;
    for (std::string_view scheme : {"https://", "http://", "mailto:"})
        if (rest.starts_with(scheme)) prefix = scheme.size();
    if (!prefix) return 0;
    std::size_t end = prefix;
    while (end < rest.size() && !isAnswerSpace(rest[end]) && rest[end] != '<' && rest[end] != '>') ++end;
    while (end > prefix && std::string_view(".,;:!?)'\"").find(rest[end - 1]) != std::string_view::npos)
        --end;
    return end > prefix ? end : 0;
}

}  // namespace

std::string chatAnswerMarkup(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    // Plain text is escaped in runs, whole characters at a time.
    std::size_t plain = 0;
    auto flush = [&] { appendMarkupEscaped(out, text.substr(plain, i - plain)); };
    while (i < text.size()) {
        // [label](address), the label without brackets and the address without spaces.
        if (text[i] == '[') {
            std::size_t close = text.find(']', i + 1);
            if (close != std::string_view::npos && close > i + 1 && close + 1 < text.size() &&
                text[close + 1] == '(' &&
                text.substr(i + 1, close - i - 1).find('[') == std::string_view::npos) {
                std::size_t end = close + 2;
                while (end < text.size() && text[end] != ')' && !isAnswerSpace(text[end])) ++end;
                if (end < text.size() && text[end] == ')' && end > close + 2) {
                    flush();
                    appendMarkupLink(out, text.substr(close + 2, end - close - 2),
                                     text.substr(i + 1, close - i - 1));
                    i = plain = end + 1;
                    continue;
                }
            }
        }
        if (std::size_t length = bareAddressLength(text, i)) {
            flush();
            appendMarkupLink(out, text.substr(i, length), text.substr(i, length));
            i = plain = i + length;
            continue;
        }
        ++i;
    }
    flush();
    return out;
}

}  // namespace mirl
