/*
 * Decides what the AI search page shows from plain arguments, keeping no state between calls. One
 * part picks texts, send rules, source cards and motion values. Another supports building the
 * transcript lazily: chatRowHeightEstimate stands in for unbuilt rows, chatRowsToBuild picks the
 * rows near the view, and chatRowToHold takes that result to find a row that keeps the view
 * steady. The last part turns answer text into label markup, scanning once and escaping whatever
 * it copies, with chatLinkAction deciding what a followed link does.
 */
#include "core/ai/ChatSearchPresentation.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "core/ai/AIRouteSettings.h"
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
    // Reached for a value outside the enumerators above. The switch has no default, which lets a
    // compiler warn when a new provider is left out.
    return "web answers, with the sources attached.";
}

const char* chatComposerFooter(std::string_view draft, AIProvider provider, bool chatGPTConnected) {
    // The length test comes first, so its message wins over the provider texts. The limit counts
    // bytes, not characters: 4001 two-byte letters are already too long.
    if (draft.size() > 8000) return "shorten your question to continue";
    if (provider == AIProvider::claude) return "using Anthropic API";
    if (provider == AIProvider::onDevice || provider == AIProvider::privateCloud)
        return "generated on this computer";
    return chatGPTConnected ? "using ChatGPT plan" : "connect ChatGPT to search";
}

const char* chatDraftPlaceholder(bool hasTurns) { return hasTurns ? "ask a follow-up…" : "search the web…"; }

bool canSendDraft(std::string_view draft, bool providerReady, bool searching, bool editing) {
    std::string_view question = trimmedWhitespaceAndNewlines(draft);
    // Both the empty test and the limit apply to the trimmed text, so a draft of spaces and
    // newlines is not sent, and white space around 8000 bytes of question does no harm.
    return !editing && providerReady && !searching && !question.empty() && question.size() <= 8000;
}

std::string chatVersionLabel(std::pair<std::size_t, std::size_t> position) {
    // The first number is an index from 0 and is shifted, the second is a count and is not: {1, 3}
    // gives "2 / 3".
    return std::to_string(position.first + 1) + " / " + std::to_string(position.second);
}

// Walks the citations in order and keeps the first one of each url, compared as exact text. With
// urls A, B, A, C, D, E and expanded false, the cards are A, B, C, D at positions 0, 1, 3, 4, the
// count is 5 and the toggle reads "show all 5".
ChatSourceCards chatSourceCards(const std::vector<ChatGPTCitation>& citations, bool expanded) {
    constexpr std::size_t collapsed = 4;
    ChatSourceCards cards;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < citations.size(); ++i) {
        const auto& citation = citations[i];
        if (std::find(seen.begin(), seen.end(), citation.url) != seen.end()) continue;
        seen.push_back(citation.url);
        // seen already includes this address, so the fourth distinct one still passes. Later ones
        // are left out of the cards but go on being counted for the toggle title.
        if (expanded || seen.size() <= collapsed) {
            cards.visible.push_back(citation);
            cards.positions.push_back(i);
        }
    }
    cards.count = seen.size();
    if (cards.count > collapsed)
        cards.toggleTitle = expanded ? "show fewer" : "show all " + std::to_string(cards.count);
    return cards;
}

std::string chatSourceCardLabel(std::size_t position, std::string_view title) {
    return "source " + std::to_string(position + 1) + ": " + std::string(title);
}

std::string chatAnswerProviderName(AIProvider provider, const std::optional<std::string>& modelName) {
    return modelName ? *modelName : aiProviderName(provider);
}

std::optional<std::string> chatWebSourceNote(AIProvider provider, bool externalSources, bool complete,
                                             bool hasCitations, bool hasSources) {
    // For ChatGPT externalSources decides whether there is a note and hasSources is ignored; for
    // the others it is the reverse. The text about missing citations waits until the answer is
    // complete, because citations may still arrive before then.
    if (provider == AIProvider::chatgpt) {
        if (!externalSources) return std::nullopt;
        return !complete || hasCitations ? "web sources retrieved by mirl"
                                         : "web sources · no source citations returned";
    }
    if (!hasSources) return std::nullopt;
    if (provider == AIProvider::onDevice) return "generated on this computer · web sources";
    return "web sources retrieved by mirl";
}

bool canSubmitEditedQuestion(std::string_view text, bool canEdit) {
    return canEdit && text.size() <= 8000 && !trimmedWhitespaceAndNewlines(text).empty();
}

AnimationCurve chatRowCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::easeInOut(0.18);
}

AnimationCurve chatSourcesCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::spring(0.22, 1);
}

ChatRowEntrance chatAnswerEntrance(double shown, bool reduceMotion) {
    // Clamped so that a curve value outside 0 to 1 cannot give an opacity out of range or lift the
    // text above its place. At 0.5 the text is half opaque and 3 points low.
    shown = std::clamp(shown, 0.0, 1.0);
    return {shown, reduceMotion ? 0.0 : 6 * (1 - shown)};
}

AnimationCurve answerControlCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::immediate() : AnimationCurve::easeOut(0.12);
}

AnswerControlLook answerControlLook(double hovered, double pressed, bool reduceMotion) {
    hovered = std::clamp(hovered, 0.0, 1.0);
    pressed = std::clamp(pressed, 0.0, 1.0);
    // Fully hovered gives a fill of 0.04; fully pressed gives an opacity of 0.72 and a scale of
    // 0.98. Reduced motion drops the scale but keeps the dimming.
    return {0.04 * hovered, 1 - 0.28 * pressed, reduceMotion ? 1.0 : 1 - 0.02 * pressed};
}

// Guesses from byte counts alone, without laying out text. At width 600, a 100-byte question takes
// 2 lines, so 96 with its fixed parts; a 1200-byte answer adds 15 lines and 10 blocks, 476; five
// sources add two rows of cards, 194. Together that is 766, or 856 when the answer failed.
double chatRowHeightEstimate(std::size_t questionBytes, std::size_t answerBytes, std::size_t sourceCount,
                             bool failed, double width) {
    // The floor keeps the divisions below away from a zero or negative width, such as before the
    // transcript has been given its size.
    width = std::max(width, 200.0);
    auto lines = [&](std::size_t bytes, double charWidth) {
        return std::max(1.0, std::ceil(static_cast<double>(bytes) * charWidth / width));
    };
    // Question, provider line and the row's own spacing.
    double height = lines(questionBytes, 12) * 30 + 20 + 16;
    // Answers break into blocks about every 120 bytes, each with its own spacing.
    if (answerBytes > 0)
        height +=
            lines(answerBytes, 7.5) * 22 + std::floor(static_cast<double>(answerBytes) / 120) * 10 + 16 + 30;
    if (sourceCount > 0) {
        const double columns = std::max(1.0, std::floor((width + 10) / 220));
        // Counts at most four cards, the number chatSourceCards shows while collapsed.
        height += 30 + std::ceil(static_cast<double>(std::min<std::size_t>(sourceCount, 4)) / columns) * 82;
    }
    if (failed) height += 90;
    return height;
}

std::vector<std::size_t> chatRowsToBuild(const std::vector<ChatRowExtent>& rows, double viewTop,
                                         double viewHeight, double spacing) {
    // With the view at 1000, 600 high, the band runs from 700 to 1900. Rows 400 high and 32 apart
    // start at 0, 432, 864, 1296, 1728 and 2160, so the unbuilt ones among rows 1 to 4 are picked.
    const double margin = viewHeight / 2;
    const double from = viewTop - margin;
    const double to = viewTop + viewHeight + margin;
    std::vector<std::size_t> out;
    double top = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double bottom = top + rows[i].height;
        if (!rows[i].built && bottom >= from && top <= to) out.push_back(i);
        // Tops only grow from here on, so no later row can reach the band. The indices come out in
        // ascending order, which chatRowToHold needs.
        if (top > to) break;
        top = bottom + spacing;
    }
    return out;
}

std::optional<ChatRowHold> chatRowToHold(const std::vector<ChatRowExtent>& rows,
                                         const std::vector<std::size_t>& build, double viewTop,
                                         double spacing) {
    double top = 0;
    bool above = false;
    // next steps through build alongside the rows, so build must be ascending. A row about to be
    // built is never the one held, since its own height may change.
    for (std::size_t i = 0, next = 0; i < rows.size(); ++i) {
        if (next < build.size() && build[next] == i) {
            above = above || top < viewTop;
            ++next;
        } else if (above && top >= viewTop && rows[i].built) {
            // Suppose rows are 400 high and 32 apart, the view starts at 1000, row 1 is to be
            // built and row 3 is built. Row 3 starts at 1296 and is held with offset 296.
            return ChatRowHold{i, top - viewTop};
        }
        top += rows[i].height + spacing;
    }
    return std::nullopt;
}

ChatLinkAction chatLinkAction(std::string_view address, std::string_view usageAddress) {
    // An exact text match, tested first so that the usage page opens outside whatever publicWebURL
    // says of it.
    if (address == usageAddress) return ChatLinkAction::openExternally;
    return publicWebURL(address) ? ChatLinkAction::openTab : ChatLinkAction::ignore;
}

namespace {

void appendMarkupEscaped(std::string& out, std::string_view text) {
    // The length is passed because a string_view need not end in a null byte. GLib escapes quotes
    // as well as & and angle brackets, so the same helper serves inside the href attribute.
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
    // Writes the run from plain up to i. It must be called before a link is appended, and plain
    // moved past that link afterwards, or text would be lost or repeated.
    auto flush = [&] { appendMarkupEscaped(out, text.substr(plain, i - plain)); };
    while (i < text.size()) {
        // [label](address), the label without brackets and the address without spaces.
        if (text[i] == '[') {
            std::size_t close = text.find(']', i + 1);
            // A label that holds another "[" is refused here, so in "[a [b](x)" the scan moves on
            // and makes a link of "[b](x)". An empty label is refused too.
            if (close != std::string_view::npos && close > i + 1 && close + 1 < text.size() &&
                text[close + 1] == '(' &&
                text.substr(i + 1, close - i - 1).find('[') == std::string_view::npos) {
                std::size_t end = close + 2;
                while (end < text.size() && text[end] != ')' && !isAnswerSpace(text[end])) ++end;
                // An empty address, one broken by white space or one with no closing parenthesis
                // falls through, and the bracket is kept as plain text.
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
        // Advancing by bytes does not split a UTF-8 character, because runs are cut just at ASCII
        // characters or at the end of the text.
        ++i;
    }
    flush();
    return out;
}

}  // namespace mirl
