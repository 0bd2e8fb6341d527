/*
 * Turns the links of an HTML text into bookmarks by searching the text directly. The scanner
 * yields offsets of each link's address and text, and those offsets are then cut from the same
 * text, stripped of tags, decoded and checked. Offsets mean nothing without that text, so it must
 * stay alive and unchanged until the bookmarks are made. A work budget shared by the scanner's
 * searches bounds the time spent, and an anchor that makes no valid bookmark is skipped without
 * ending the pass.
 */
#include "core/library/HTMLText.h"

#include <cstdint>
#include <limits>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {


// Builds the result in one pass and does not search inserted text again. `from` must not be empty,
// or the search would never advance.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    // `start` moves past zero at the first hit, so zero means nothing was found and the text stays
    // untouched.
    if (start == 0) return;
    out.append(text, start);
    text = std::move(out);
}

// The text a numeric reference stands for, or none when it stays as written.
std::optional<std::string> numericReference(std::string_view digits, bool hex) {
    // The caller passes at least one digit, all valid for the base. The check after each digit
    // keeps the 64-bit value from wrapping, however many digits follow.
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(hex ? hexDigitValue(c) : c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;  // not an unsigned 32-bit number
    }
    // Surrogates and values past U+10FFFF are no Unicode scalars and have no valid UTF-8 form.
    if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    auto scalar = static_cast<char32_t>(value);
    // Titles never carry control characters: white space becomes a space, the rest U+FFFD.
    if (scalar == '\t' || scalar == '\n' || scalar == '\f' || scalar == '\r') return std::string(" ");
    if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) scalar = 0xFFFD;
    std::string out;
    appendUtf8(out, scalar);
    return out;
}

char lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lower-cased, so `word` must be given in lower case. A word that would run past
// the end does not match.
bool startsWithCaseInsensitive(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowered(text[at + i]) != word[i]) return false;
    return true;
}

// Letters, digits and the underscore count as word characters, as for a regular
// expression's \b; so do non-ASCII characters other than spaces and punctuation.
bool isWordScalar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (isWhitespaceOrNewline(c)) return false;
    if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xA1 && c <= 0xBF) ||
        c == 0xD7 || c == 0xF7 || c == 0xFFFD)
        return false;
    return true;
}

bool isWordAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    return isWordScalar(nextScalar(text, at));
}

bool isWordBefore(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    // Steps back over UTF-8 continuation bytes to the first byte of the character, at most four
    // bytes before `at`, the longest a character can be.
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && at - start < 4) --start;
    return isWordScalar(nextScalar(text, start));
}

// Skips white space (\s) from `at`.
std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        // nextScalar moves the position it is given, so a copy is advanced and `at` follows only
        // once the character proves to be white space.
        std::size_t next = at;
        if (!isWhitespaceOrNewline(nextScalar(text, next))) break;
        at = next;
    }
    return at;
}

// Finds anchors in one left-to-right pass. The positions of the next ">" and the next "</a>"
// are remembered, so ordinary files are read in linear time; the work counter stops texts
// crafted to make the candidate search quadratic.
class AnchorScanner {
public:
    // The budget grows with the text: 1,000 bytes get 1,032,000 units. Passes that are linear in
    // the length fit, while repeated long searches use it up.
    explicit AnchorScanner(std::string_view html) : html_(html), budget_(html.size() * 32 + 1'000'000) {}

    AnchorScan scan(std::size_t matchLimit) {
        AnchorScan result;
        std::size_t position = 0;
        // Reaching the limit marks the scan incomplete even if no anchor follows, because the rest
        // is not looked at.
        while (result.matches.size() < matchLimit) {
            auto start = html_.find('<', position);
            if (start == std::string_view::npos) return result;
            if (!spend(1)) break;
            // The boundary check keeps longer tag names that merely begin with "a", such as
            // "abbr", from counting as anchors.
            if (!startsWithCaseInsensitive(html_, start, "<a") || isWordAt(html_, start + 2)) {
                position = start + 1;
                continue;
            }
            // Every anchor needs a ">" and a "</a>" after its start: without them no later one
            // can match either.
            if (nextOf('>', start + 2, gtFrom_, gt_) == std::string_view::npos ||
                nextClose(start + 2) == std::string_view::npos) {
                // A search that used up the budget makes the result incomplete; a plain lack of
                // ">" or "</a>" ends a complete scan.
                if (exhausted_) break;
                return result;
            }
            std::size_t end = 0;
            if (auto match = matchAt(start, end)) {
                result.matches.push_back(*match);
                // Resuming after the closing tag keeps matches from overlapping. After a failed
                // match the scan moves on by one character only, since another anchor may start
                // inside the part just tried.
                position = end;
            } else {
                if (exhausted_) break;
                position = start + 1;
            }
        }
        // Stopped by a limit: what follows was not read.
        result.complete = false;
        return result;
    }

private:
    // Work is mostly charged after it is done, so one search can overrun the budget. Zeroing the
    // budget makes each later charge above zero fail too.
    bool spend(std::size_t work) {
        if (work > budget_) {
            budget_ = 0;
            exhausted_ = true;
            return false;
        }
        budget_ -= work;
        return true;
    }

    std::size_t nextOf(char c, std::size_t from, std::size_t& cachedFrom, std::size_t& cached) {
        // The cached hit holds for any start between the last search and the hit. If ">" was
        // sought from 10 and found at 50, a query from 30 answers 50 at once, and one from 51
        // searches again. A cached npos holds for every later start.
        if (from >= cachedFrom && (cached == std::string_view::npos || from <= cached)) return cached;
        cachedFrom = from;
        cached = html_.find(c, from);
        spend((cached == std::string_view::npos ? html_.size() : cached) - from);
        return cached;
    }

    // Caches like nextOf, but for "</a>" in either letter case with nothing between the name and
    // ">".
    std::size_t nextClose(std::size_t from) {
        if (from >= closeFrom_ && (close_ == std::string_view::npos || from <= close_)) return close_;
        closeFrom_ = from;
        close_ = std::string_view::npos;
        for (auto at = html_.find("</", from); at != std::string_view::npos; at = html_.find("</", at + 1)) {
            if (startsWithCaseInsensitive(html_, at, "</a>")) {
                close_ = at;
                break;
            }
        }
        spend((close_ == std::string_view::npos ? html_.size() : close_) - from);
        return close_;
    }

    // The anchor starting at html[start] ("<a" with a boundary after it), or none.
    std::optional<AnchorMatch> matchAt(std::size_t start, std::size_t& end) {
        // scan has just asked for this same position, so the answer comes from the cache and is
        // not npos.
        std::size_t tagLimit = nextOf('>', start + 2, gtFrom_, gt_);
        // The greedy [^>]* before href tries the last "href" of the tag first.
        std::vector<std::size_t> candidates;
        for (auto at = start + 2; at + 4 <= tagLimit; ++at) {
            if (startsWithCaseInsensitive(html_, at, "href") && !isWordBefore(html_, at))
                candidates.push_back(at);
        }
        if (!spend(tagLimit - start)) return std::nullopt;
        // A candidate without "=", a quote or a non-empty address gives way to the one before it.
        // Running out of budget instead abandons the whole anchor.
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            std::size_t at = skipSpace(html_, *it + 4);
            if (at >= html_.size() || html_[at] != '=') continue;
            at = skipSpace(html_, at + 1);
            if (at >= html_.size() || (html_[at] != '"' && html_[at] != '\'')) continue;
            std::size_t addressStart = at + 1;
            // Either quote character ends the address, whichever one opened it, as in the pattern.
            std::size_t addressEnd = html_.find_first_of("\"'", addressStart);
            if (!spend((addressEnd == std::string_view::npos ? html_.size() : addressEnd) - addressStart))
                return std::nullopt;
            if (addressEnd == std::string_view::npos || addressEnd == addressStart) continue;
            // The address may itself contain ">", so the end of the tag is sought after the
            // closing quote and can lie beyond `tagLimit`.
            std::size_t tagEnd = html_.find('>', addressEnd + 1);
            if (tagEnd == std::string_view::npos) continue;
            if (!spend(tagEnd - addressEnd)) return std::nullopt;
            std::size_t close = nextClose(tagEnd + 1);
            if (exhausted_) return std::nullopt;
            if (close == std::string_view::npos) continue;
            end = close + 4;
            // With the address at 9 to 9, ">" at 11 and "</a>" at 13, this gives address 9 with
            // length 1 and text 12 with length 1, and `end` becomes 17.
            return AnchorMatch{addressStart, addressEnd - addressStart, tagEnd + 1, close - (tagEnd + 1)};
        }
        return std::nullopt;
    }

    std::string_view html_;
    std::size_t budget_;
    bool exhausted_ = false;
    // Starting at npos makes the first query miss the cache, since no position in the text is that
    // large.
    std::size_t gtFrom_ = std::string_view::npos;
    std::size_t gt_ = std::string_view::npos;
    std::size_t closeFrom_ = std::string_view::npos;
    std::size_t close_ = std::string_view::npos;
};

}  // namespace

std::string decodeHTMLEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto amp = text.find("&#", i);
        if (amp == std::string_view::npos) break;
        out.append(text, i, amp - i);
        std::size_t digitsStart = amp + 2;
        bool hex = digitsStart < text.size() && text[digitsStart] == 'x';
        if (hex) ++digitsStart;
        std::size_t digitsEnd = digitsStart;
        auto isDigitHere = [&](char c) { return hex ? hexDigitValue(c) >= 0 : isAsciiDigit(c); };
        while (digitsEnd < text.size() && isDigitHere(text[digitsEnd]))
            ++digitsEnd;
        // A reference counts only with at least one digit and a closing ";".
        bool complete = digitsEnd > digitsStart && digitsEnd < text.size() && text[digitsEnd] == ';';
        std::optional<std::string> replacement;
        if (complete) replacement = numericReference(text.substr(digitsStart, digitsEnd - digitsStart), hex);
        if (replacement) {
            out.append(*replacement);
            i = digitsEnd + 1;
        } else if (complete) {
            out.append(text, amp, digitsEnd + 1 - amp);  // a whole reference that stays as written
            i = digitsEnd + 1;
        } else {
            // Only the "&" is passed over, so a reference right behind a broken one is still
            // found: "&#&#65;" becomes "&#A".
            out.push_back('&');
            i = amp + 1;
        }
    }
    out.append(text.substr(std::min(i, text.size())));

    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&apos;", "'");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&nbsp;", " ");
    // "&amp;" comes last so that an escaped reference is decoded once: "&amp;lt;" ends as "&lt;"
    // and not as "<".
    replaceAll(out, "&amp;", "&");
    return out;
}

std::string strippingTags(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto open = text.find('<', i);
        if (open == std::string_view::npos) break;
        auto close = text.find('>', open + 1);
        // A "<" with no ">" after it is plain text, so "1 < 2" stays whole.
        if (close == std::string_view::npos) break;
        out.append(text, i, open - i);
        if (close == open + 1) {
            out.append("<>");  // "<>" is no tag
        }
        i = close + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

AnchorScan findAnchors(std::string_view html, std::size_t matchLimit) {
    return AnchorScanner(html).scan(matchLimit);
}

std::optional<Favorite> favoriteFromAnchor(const AnchorMatch& match, std::string_view html) {
    // Addresses in HTML are escaped too: "?a=1&amp;b=2" has to become "?a=1&b=2" before it is
    // parsed.
    std::string address = decodeHTMLEntities(html.substr(match.addressStart, match.addressLength));
    auto url = Url::parse(address);
    if (!url || !url->scheme() || (*url->scheme() != "http" && *url->scheme() != "https"))
        return std::nullopt;
    if (!url->host() || url->hasUserInfo()) return std::nullopt;

    // Tags go before references are decoded, so an escaped "&lt;b&gt;" in a title survives as the
    // visible text "<b>".
    std::string text = decodeHTMLEntities(strippingTags(html.substr(match.textStart, match.textLength)));
    auto trimmed = trimmedWhitespaceAndNewlines(text);
    std::string title = trimmed.empty() ? *url->host() : prefixCharacters(trimmed, 500);
    return makeFavorite(std::move(title), url->absoluteString());
}

std::vector<Favorite> favoritesFromHTML(std::string_view html, std::size_t* leftOut) {
    constexpr std::size_t anchorLimit = 20000;
    std::vector<Favorite> favorites;
    // Counting what is left out needs the anchors past the limit, so the scan then runs without a
    // match limit and only its work budget stops it.
    const auto scan = findAnchors(html, leftOut ? std::numeric_limits<std::size_t>::max() : anchorLimit);
    for (std::size_t i = 0; i < scan.matches.size(); ++i) {
        auto favorite = favoriteFromAnchor(scan.matches[i], html);
        if (!favorite) continue;
        // The limit counts anchors, including skipped ones. An index past it occurs only when
        // `leftOut` was given, which makes the dereference below valid. The count is added to the
        // caller's value, so the caller sets it beforehand.
        if (i < anchorLimit)
            favorites.push_back(std::move(*favorite));
        else
            ++*leftOut;
    }
    return favorites;
}

}  // namespace mirl
