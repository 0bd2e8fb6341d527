/*
 * Finds bracketed markers in an answer and turns them into citations, and cuts a page's text down
 * to an excerpt that suits a question. eachMarker scans for brackets, and the citation functions
 * give it a callback that decides which words count; markerCitation then converts the byte range
 * into scalar offsets. searchExcerpt works apart from that: it keeps the first lines, ranks the
 * others by the question's words and fills a character budget.
 */
#include "core/ai/AnswerCitations.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// Counts the bytes that don't continue a UTF-8 sequence (10xxxxxx). In "é[1]" the bracket is at
// byte 2 but at scalar offset 1.
std::int64_t scalarOffset(std::string_view text, std::size_t byteOffset) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < byteOffset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

// Every "[" + word + "]" in text order, with its byte range.
template <class Accept>
void eachMarker(std::string_view text, Accept accept) {
    std::size_t at = 0;
    while ((at = text.find('[', at)) != std::string_view::npos) {
        std::size_t close = text.find(']', at + 1);
        // Without a closing bracket after this point, no later "[" can have one either.
        if (close == std::string_view::npos) return;
        std::string_view inner = text.substr(at + 1, close - at - 1);
        // Another "[" before the closing bracket means the marker starts further in: for "[see
        // [1]" the scan moves on and finds "1".
        if (inner.find('[') != std::string_view::npos) {
            at += 1;
            continue;
        }
        // `accept` returns true to consume the marker, and the scan goes on after "]"; false
        // resumes just one byte after "[".
        if (accept(inner, at, close + 1)) {
            at = close + 1;
        } else {
            at += 1;
        }
    }
}

ChatGPTCitation markerCitation(std::string_view text, std::size_t begin, std::size_t end, std::string url,
                               std::string title, std::optional<Uuid> contextID) {
    return ChatGPTCitation{std::move(url), std::move(title), scalarOffset(text, begin),
                           scalarOffset(text, end), contextID};
}

std::vector<ChatGPTCitation> labelCitations(std::string_view text, std::string_view label, bool numbered,
                                            const Uuid& id, const std::string& title) {
    std::vector<ChatGPTCitation> out;
    eachMarker(text, [&](std::string_view inner, std::size_t begin, std::size_t end) {
        // With `numbered`, "1" stands for the page itself. Callers set it only where "[1]" can't
        // mean a web source.
        if (inner != label && !(numbered && inner == "1")) return false;
        out.push_back(markerCitation(text, begin, end, chatContextLink(id), title, id));
        return true;
    });
    return out;
}

constexpr std::array<std::string_view, 23> excerptStopWords = {
    "the", "a",  "an",  "is", "are", "what", "who",  "how",  "why",  "of",  "for",   "to",
    "in",  "on", "and", "or", "it",  "this", "that", "with", "site", "com", "https",
};

std::string excerptCut(std::string_view text, std::size_t count) { return characterPrefix(text, count); }

}  // namespace

std::string chatContextLink(const Uuid& id) { return "mirl://chat-context/" + id.toString(); }

std::vector<ChatGPTCitation> webSourceCitations(std::string_view text,
                                                const std::vector<WebSearchResult>& sources) {
    std::vector<ChatGPTCitation> out;
    eachMarker(text, [&](std::string_view inner, std::size_t begin, std::size_t end) {
        if (inner.empty() ||
            !std::all_of(inner.begin(), inner.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        std::size_t n = 0;
        auto [ptr, error] = std::from_chars(inner.data(), inner.data() + inner.size(), n);
        // A number too large for size_t is still a marker, so it is consumed without a citation.
        // The same goes for "[0]", and for "[7]" when there are six sources.
        if (error != std::errc() || ptr != inner.data() + inner.size()) return true;
        if (n < 1 || n > sources.size()) return true;
        const WebSearchResult& source = sources[n - 1];
        out.push_back(markerCitation(text, begin, end, source.url, source.title, std::nullopt));
        return true;
    });
    return out;
}

std::vector<ChatGPTCitation> pageCitations(std::string_view text, const TabChatContext& context,
                                           std::string_view label, bool numbered) {
    return labelCitations(text, label, numbered, context.id, context.title);
}

std::vector<ChatGPTCitation> captureCitations(std::string_view text, const TabChatCapture& capture,
                                              bool numbered) {
    return labelCitations(text, "page", numbered, capture.id, capture.title);
}

std::string searchExcerpt(std::string_view text, std::string_view question, std::size_t limit) {
    std::set<std::string> terms;
    for (auto& word : splitIntoWords(lowercased(question))) {
        if (characterCount(word) < 3) continue;
        if (std::find(excerptStopWords.begin(), excerptStopWords.end(), word) != excerptStopWords.end())
            continue;
        terms.insert(word);
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // `<=` lets the loop take the empty piece after a final newline, and the blank check then
    // drops it. The views in `lines` point into `text`.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) lines.push_back(line);
        start = end + 1;
    }
    // The first three lines are kept in any case, so there is nothing to rank.
    if (lines.size() < 4) return excerptCut(text, limit);

    std::vector<std::pair<std::size_t, std::size_t>> ranked;  // score, position
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string lower = lowercased(lines[i]);
        // Counts how many different terms occur in the line, not how often. A term also matches
        // inside a longer word, such as "cat" in "category".
        std::size_t score = 0;
        for (const auto& term : terms)
            if (lower.find(term) != std::string::npos) ++score;
        ranked.emplace_back(score, i);
    }
    // A stable sort keeps lines with equal scores in text order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // Caps each opening line so that the three together take about half of a small limit: 600
    // gives 100 characters a line, and 1200 or more gives 200.
    std::size_t cap = limit < 1200 ? limit / 6 : 200;
    std::vector<bool> taken(lines.size(), false);
    std::vector<std::string> parts;
    // Signed, because the newline counted for each part can take it below zero: a limit of 0 ends
    // at -3 after the opening lines.
    long long budget = static_cast<long long>(limit);
    for (std::size_t i = 0; i < 3; ++i) {
        parts.push_back(excerptCut(lines[i], cap));
        taken[i] = true;
        budget -= static_cast<long long>(characterCount(parts.back())) + 1;
    }
    if (budget < 0) budget = 0;
    // The remaining lines follow by score, not in text order. Lines that match no term also fill
    // the space that is left, and the last one is cut to fit.
    for (const auto& entry : ranked) {
        if (taken[entry.second]) continue;
        if (budget < 1) break;
        parts.push_back(excerptCut(lines[entry.second], static_cast<std::size_t>(budget)));
        taken[entry.second] = true;
        budget -= static_cast<long long>(characterCount(parts.back())) + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += '\n';
        joined += parts[i];
    }
    // Needed for tiny limits, where the newlines between the three opening lines alone can exceed
    // the limit.
    return excerptCut(joined, limit);
}

}  // namespace mirl
