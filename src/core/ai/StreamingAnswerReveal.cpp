/*
 * Fades in the new words of a growing answer. reveal() compares the old and new text and gives
 * each added word a staggered start, opacity() turns the elapsed time into a strength, and tick()
 * removes what has finished. Positions count code points, not bytes.
 */
#include "core/ai/StreamingAnswerReveal.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace mirl {

namespace {

// Decodes UTF-8 without validating it: the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9. A stray
// continuation byte counts as one code point.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80         ? 1
                             : (byte >> 5) == 6  ? 2
                             : (byte >> 4) == 14 ? 3
                             : (byte >> 3) == 30 ? 4
                                                 : 1;
        // A sequence cut off at the end is shortened, so the loop below stays inside the text.
        length = std::min(length, text.size() - i);
        char32_t value = length == 1   ? byte
                         : length == 2 ? byte & 0x1F
                         : length == 3 ? byte & 0x0F
                                       : byte & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(value);
        i += length;
    }
    return out;
}

bool isSpace(char32_t c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

void StreamingAnswerReveal::reveal(std::string_view before, std::string_view after, bool animated,
                                   double now) {
    if (!animated || after.empty()) {
        finish();
        return;
    }
    const std::u32string old = codePoints(before), shown = codePoints(after);
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < shown.size() && old[prefix] == shown[prefix]) ++prefix;
    // Reveals reaching past the common prefix cover changed text. From "hello wor" to "hello
    // world" the prefix is 9, so one ending at 9 goes on and "ld" gets its own.
    std::erase_if(reveals_, [&](const Reveal& r) { return r.start + r.length > prefix; });

    // Words: a run of non-space characters with the spaces behind it.
    std::vector<std::pair<std::size_t, std::size_t>> words;
    std::size_t at = prefix;
    while (at < shown.size()) {
        std::size_t begin = at;
        while (begin < shown.size() && isSpace(shown[begin])) ++begin;
        if (begin == shown.size()) break;
        std::size_t end = begin;
        while (end < shown.size() && !isSpace(shown[end])) ++end;
        while (end < shown.size() && isSpace(shown[end])) ++end;
        words.emplace_back(begin, end - begin);
        at = end;
    }
    if (words.size() > mostWords) {
        // Too many words at once share a single reveal for the whole tail.
        reveals_.push_back({prefix, shown.size() - prefix, now});
        return;
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        reveals_.push_back({words[i].first, words[i].second,
                            now + std::min(static_cast<double>(i) * wordDelay, latestStart)});
}

void StreamingAnswerReveal::tick(double now) {
    // A reveal whose start lies ahead gives a negative difference and stays.
    std::erase_if(reveals_, [&](const Reveal& r) { return now - r.started >= duration; });
}

double StreamingAnswerReveal::opacity(const Reveal& reveal, double now) {
    double progress = (now - reveal.started) / duration;
    // Before its start, a word stays at opacity 0.
    if (!std::isfinite(progress) || progress < 0) progress = 0;
    progress = std::min(progress, 1.0);
    // Rises fast and then eases out: half the time already gives 1 - 0.125 = 0.875.
    return 1 - std::pow(1 - progress, 3);
}

}  // namespace mirl
