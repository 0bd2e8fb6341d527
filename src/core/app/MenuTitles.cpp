/*
 * Restyles menu titles between title case and lower case, using GLib for Unicode. Two scanners,
 * one for each style, walk a title by byte offset; the helpers return where a quotation, word or
 * kept name ends, or npos when none starts there. The styled functions pick a scanner by the style
 * and the kind of title. The scanners need valid UTF-8 to step through, so they check it first and
 * return other text unchanged.
 */
#include "core/app/MenuTitles.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

// Matched against a lower-cased run of letters, so an entry must be one lower-case word without
// digits or punctuation.
constexpr std::array<std::string_view, 30> contextMenuVerbs = {
    "open",   "download", "copy", "look",  "share",   "save",   "inspect", "enter",  "exit",      "play",
    "pause",  "mute",     "unmute", "show", "hide",   "loop",   "back",    "forward", "reload",   "stop",
    "print",  "search",   "add",  "remove", "cut",    "paste",  "select",  "translate", "view",  "reading"};

// The size must equal the number of names. An empty entry would match with length zero before
// punctuation, and lowercasedMenuTitle would then stop advancing.
constexpr std::array<std::string_view, 9> keptNames = {"Google", "Safari", "AirPlay", "JavaScript", "WebKit",
                                                       "PDF",    "URL",    "HTML",    "macOS"};

// Offsets count bytes, and `i` must be at the start of a character.
gunichar at(const std::string& text, std::size_t i) { return g_utf8_get_char(text.c_str() + i); }
std::size_t next(const std::string& text, std::size_t i) {
    return static_cast<std::size_t>(g_utf8_next_char(text.c_str() + i) - text.c_str());
}

// The end of a quotation starting at `i` (typographic or straight double quotes), or npos.
std::size_t quotationEnd(const std::string& text, std::size_t i) {
    // Each typographic quote takes three bytes in UTF-8. In "Search “Foo”" the quotation starts at
    // 7 and its closing mark at 13, so the end is 16. An unclosed quote gives npos and counts as
    // ordinary text.
    if (text.compare(i, 3, "“") == 0) {
        auto end = text.find("”", i + 3);
        return end == std::string::npos ? end : end + 3;
    }
    if (text[i] == '"') {
        auto end = text.find('"', i + 1);
        return end == std::string::npos ? end : end + 1;
    }
    return std::string::npos;
}

// A word: a letter followed by letters, numbers and apostrophes.
std::size_t wordEnd(const std::string& text, std::size_t i) {
    if (!g_unichar_isalpha(at(text, i))) return std::string::npos;
    std::size_t j = next(text, i);
    while (j < text.size()) {
        gunichar c = at(text, j);
        // Counting apostrophes (0x2019 is the typographic one) keeps "don't" one word, which
        // becomes "Don't"; otherwise the t would start a new word and be capitalised.
        if (!(g_unichar_isalpha(c) || g_unichar_isdigit(c) || g_unichar_type(c) == G_UNICODE_LETTER_NUMBER ||
              g_unichar_type(c) == G_UNICODE_OTHER_NUMBER || c == '\'' || c == 0x2019))
            break;
        j = next(text, j);
    }
    return j;
}

bool isWordCharacter(gunichar c) { return g_unichar_isalnum(c) || c == '_'; }

// No word character just before `i`.
bool startsWord(const std::string& text, std::size_t i) {
    // At the start there is no previous character, and g_utf8_find_prev_char would return null.
    if (i == 0) return true;
    return !isWordCharacter(g_utf8_get_char(g_utf8_find_prev_char(text.c_str(), text.c_str() + i)));
}

// No word character at `i`.
bool endsWord(const std::string& text, std::size_t i) { return i >= text.size() || !isWordCharacter(at(text, i)); }

// Matches in exact case and as a whole word: "URL" is kept, but "URLs" is not, because the s
// follows directly.
std::size_t keptNameEnd(const std::string& text, std::size_t i) {
    if (!startsWord(text, i)) return std::string::npos;
    for (auto name : keptNames)
        if (text.compare(i, name.size(), name) == 0 && endsWord(text, i + name.size()))
            return i + name.size();
    return std::string::npos;
}

}  // namespace

MenuTitleStyle menuTitleStyle(bool capitalizeMenus) {
    return capitalizeMenus ? MenuTitleStyle::TitleCase : MenuTitleStyle::LowerCase;
}

std::string lowercased(const std::string& text) {
    return GCharHandle(g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()))).get();
}

std::string titleCasedMenuTitle(const std::string& title) {
    if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) return title;
    std::string out;
    std::size_t i = 0;
    while (i < title.size()) {
        // Quotations are tried before words, so the words inside them are never reached.
        std::size_t end = quotationEnd(title, i);
        if (end != std::string::npos) {
            out.append(title, i, end - i);
            i = end;
            continue;
        }
        end = wordEnd(title, i);
        if (end == std::string::npos) {
            std::size_t n = next(title, i);
            out.append(title, i, n - i);
            i = n;
            continue;
        }
        std::string word = title.substr(i, end - i);
        i = end;
        // Comes before the capital check, which would leave "Mirl" or "MIRL" as written.
        if (lowercased(word) == "mirl") {
            out += "mirl";
            continue;
        }
        bool hasUpper = false;
        for (const char* p = word.c_str(); *p; p = g_utf8_next_char(p)) hasUpper |= g_unichar_isupper(g_utf8_get_char(p));
        if (hasUpper) {
            out += word;
            continue;
        }
        // g_unichar_to_utf8 writes no terminator; the zeroed array supplies it for the append
        // below.
        char first[8] = {};
        g_unichar_to_utf8(g_unichar_toupper(g_utf8_get_char(word.c_str())), first);
        out += first;
        // Skips the whole first character, not one byte: "école" continues from byte 2.
        out.append(word, next(word, 0), std::string::npos);
    }
    return out;
}

std::string styledMenuTitle(const std::string& written, MenuTitleStyle style) {
    // Lower-casing first removes the capitals titleCasedMenuTitle would keep, those in quotations
    // included.
    std::string lower = lowercased(written);
    return style == MenuTitleStyle::TitleCase ? titleCasedMenuTitle(lower) : lower;
}

std::string styledProfileWindowTitle(const std::string& title, MenuTitleStyle style) {
    static const std::string prefix = "new window · ";
    // The size is 14 bytes, since the dot takes two. A shorter title cannot match and comes back
    // unchanged.
    if (lowercased(title.substr(0, prefix.size())) != prefix) return title;
    return (style == MenuTitleStyle::TitleCase ? "New Window · " : prefix) + title.substr(prefix.size());
}

std::string styledComputedMenuTitle(const std::string& title, MenuTitleStyle style) {
    return style == MenuTitleStyle::TitleCase ? titleCasedMenuTitle(title) : lowercasedMenuTitle(title);
}

std::string styledContextMenuTitle(const std::string& title, MenuTitleStyle style) {
    if (style == MenuTitleStyle::TitleCase) return title;
    if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) return title;
    auto words = letterWords(lowercased(title));
    // The empty test must come first, as front() needs a word; a title without letters is returned
    // as it is.
    if (words.empty() ||
        std::find(contextMenuVerbs.begin(), contextMenuVerbs.end(), words.front()) == contextMenuVerbs.end())
        return title;
    return lowercasedMenuTitle(title);
}

std::string lowercasedMenuTitle(const std::string& title) {
    if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) return title;
    std::string out, stretch;
    std::size_t i = 0;
    while (i < title.size()) {
        std::size_t end = quotationEnd(title, i);
        if (end == std::string::npos) end = keptNameEnd(title, i);
        if (end != std::string::npos) {
            // Ordinary text gathers in `stretch` until a protected piece, then goes out
            // lower-cased before it, which keeps the order: "Search Google For" becomes "search
            // Google for".
            out += lowercased(stretch);
            stretch.clear();
            out.append(title, i, end - i);
            i = end;
            continue;
        }
        std::size_t n = next(title, i);
        stretch.append(title, i, n - i);
        i = n;
    }
    return out + lowercased(stretch);
}

// Unlike wordEnd, an apostrophe ends a run here: "don't" gives "don" and "t", and "3:04 PM" gives
// only "PM".
std::vector<std::string> letterWords(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return words;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        if (g_unichar_isalpha(g_utf8_get_char(p))) {
            current.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before reuse.
            current.clear();
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}  // namespace mirl
