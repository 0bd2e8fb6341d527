/*
 * Shortens a page that exceeds a character limit to an excerpt that favours what the question asks
 * about. Lines become blocks that remember the heading above them and are scored by the question's
 * words. Blocks are then taken while a budget lasts: the first, the best scored, some spread over
 * the page, and the rest in order. The chosen ones are joined in page order, with a marker where
 * something was left out.
 */
#include "core/ai/PageContextExcerpt.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

constexpr std::size_t excerptPieceCharacters = 1200;
constexpr std::size_t excerptHeadingCharacters = 300;
constexpr long excerptReserve = 100;
// The reserve is taken off the budget once, this overhead for each block. They are estimates of
// what headings, separators and markers add; the cut at the end is what keeps the limit.
constexpr long excerptBlockOverhead = 40;

const std::set<std::string, std::less<>> pageStopWords = {
    "the",  "and",  "this",  "that", "what",      "which",   "where",  "when", "why", "how", "does",
    "with", "from", "about", "page", "summarize", "summary", "please", "can",  "you", "are", "for"};

struct ExcerptBlock {
    std::size_t index = 0;
    std::string heading;
    std::string text;
    long score = 0;
    long cost = 0;
};

std::set<std::string> excerptQuestionTerms(const std::optional<std::string>& question) {
    std::set<std::string> terms;
    if (!question) return terms;
    for (auto& word : splitIntoWords(lowercased(*question)))
        if (characterCount(word) >= 3 && !pageStopWords.contains(word)) terms.insert(std::move(word));
    return terms;
}

long excerptTermScore(const std::set<std::string>& terms, const std::string& lowered) {
    long found = 0;
    for (const auto& term : terms)
        if (lowered.find(term) != std::string::npos) ++found;
    return found;
}

bool excerptBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos &&
           std::all_of(line.begin(), line.end(), [](char c) { return c != '\n'; });
}

}  // namespace

PageExcerpt pageContextExcerpt(std::string_view text, const std::optional<std::string>& question,
                               long limit) {
    // Handled before the cast below, which would turn a negative limit into a huge one.
    if (limit < 1) return {"", !text.empty()};
    const auto max = static_cast<std::size_t>(limit);
    if (characterCount(text) <= max) return {std::string(text), false};

    auto terms = excerptQuestionTerms(question);
    std::vector<ExcerptBlock> blocks;
    std::string heading;
    std::string loweredHeading;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        // Empty lines count as blank, so the line has a first character to look at.
        if (!excerptBlankLine(line)) {
            // The level of a heading isn't kept: a new one replaces the last, and one with no text
            // below it yields no block.
            if (line.front() == '#') {
                heading = characterPrefix(line, excerptHeadingCharacters);
                loweredHeading = lowercased(heading);
            } else {
                auto headingLength = static_cast<long>(characterCount(heading));
                long headingScore = terms.empty() ? 0 : 2 * excerptTermScore(terms, loweredHeading);
                while (!line.empty()) {
                    auto piece = characterPrefix(line, excerptPieceCharacters);
                    line.remove_prefix(piece.size());
                    ExcerptBlock block;
                    block.index = blocks.size();
                    block.heading = heading;
                    // With the terms battery and price, a heading that has one and a piece that
                    // has both score 2 * 1 + 5 * 2 = 12.
                    block.score =
                        headingScore + (terms.empty() ? 0 : 5 * excerptTermScore(terms, lowercased(piece)));
                    // The heading is charged to each of its blocks though it may be written once,
                    // so the cost errs on the high side.
                    block.cost =
                        headingLength + static_cast<long>(characterCount(piece)) + excerptBlockOverhead;
                    block.text = std::move(piece);
                    blocks.push_back(std::move(block));
                }
            }
        }
        if (end == text.size()) break;
    }
    if (blocks.empty()) return {characterPrefix(text, max), true};

    long budget = limit - excerptReserve;
    std::vector<bool> chosen(blocks.size(), false);
    auto tryBlock = [&](std::size_t index) {
        // A block that doesn't fit is passed over without ending the choice, as a shorter one may
        // still fit.
        if (chosen[index] || budget < blocks[index].cost) return;
        chosen[index] = true;
        budget -= blocks[index].cost;
    };
    tryBlock(0);
    if (!terms.empty()) {
        std::vector<std::size_t> scored;
        for (const auto& block : blocks)
            if (block.score > 0) scored.push_back(block.index);
        // Stable, so blocks of equal score are tried in page order.
        std::stable_sort(scored.begin(), scored.end(),
                         [&](std::size_t a, std::size_t b) { return blocks[a].score > blocks[b].score; });
        for (auto index : scored) tryBlock(index);
    }
    const std::size_t n = blocks.size();
    const std::size_t k = std::min<std::size_t>(n, 8);
    const std::size_t divisor = k > 1 ? k - 1 : 1;
    // Up to eight evenly spread blocks, first and last included: 20 blocks give 0, 2, 5, 8, 10,
    // 13, 16 and 19. The divisor of at least 1 covers a single block.
    for (std::size_t j = 0; j < k; ++j) tryBlock(j * (n - 1) / divisor);
    for (std::size_t i = 0; i < n; ++i) tryBlock(i);

    std::vector<std::string_view> parts;
    // Starting at -1 puts a marker in front when block 0 was left out. With 0, 1 and 4 chosen of
    // 6, markers stand before and after block 4.
    long previous = -1;
    std::string_view lastHeading;
    for (std::size_t i = 0; i < n; ++i) {
        if (!chosen[i]) continue;
        if (static_cast<long>(i) > previous + 1) parts.push_back(pageOmissionMarker);
        const auto& block = blocks[i];
        // Neighbouring blocks under one heading show it once. The parts are views into blocks,
        // which must stay unchanged until they are joined.
        if (!block.heading.empty() && block.heading != lastHeading) {
            parts.push_back(block.heading);
            lastHeading = block.heading;
        }
        parts.push_back(block.text);
        previous = static_cast<long>(i);
    }
    if (previous != static_cast<long>(n) - 1) parts.push_back(pageOmissionMarker);
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += "\n\n";
        joined += parts[i];
    }
    if (joined.empty()) joined = std::string(text);
    return {characterPrefix(joined, max), true};
}

}  // namespace mirl
