#include "core/privacy/FilterListDomains.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace mirl {

namespace {

// Calls `line` with each piece between line breaks: LF, VT, FF, CR, CR LF, U+0085, U+2028 and
// U+2029 (the last three in their UTF-8 forms).
template <class F>
void forEachLine(std::string_view text, F&& line) {
    std::size_t start = 0;
    std::size_t i = 0;
    auto finish = [&](std::size_t end, std::size_t next) {
        if (end > start) line(text.substr(start, end - start));
        start = i = next;
    };
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f') {
            finish(i, i + 1);
        } else if (c == '\r') {
            finish(i, i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            finish(i, i + 2);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            finish(i, i + 3);
        } else {
            ++i;
        }
    }
    finish(text.size(), text.size());
}

// Only spaces and tabs: other white space (a no-break space) makes the line one of another form.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ^[a-z0-9][a-z0-9.-]*\.[a-z]{2,}$ and no "..".
bool isPlainDomain(std::string_view domain) {
    if (domain.empty() || !(isLowerLetter(domain[0]) || isDigit(domain[0]))) return false;
    for (char c : domain)
        if (!isLowerLetter(c) && !isDigit(c) && c != '.' && c != '-') return false;
    if (domain.find("..") != std::string_view::npos) return false;
    auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) return false;
    for (char c : domain.substr(dot + 1))
        if (!isLowerLetter(c)) return false;
    return true;
}

// Whether `excepted` holds the domain itself or one of its parent domains.
template <class Excepted>
bool isExcepted(std::string_view domain, const Excepted& excepted) {
    if (excepted(domain)) return true;
    for (auto dot = domain.find('.'); dot != std::string_view::npos; dot = domain.find('.', dot + 1))
        if (excepted(domain.substr(dot + 1))) return true;
    return false;
}

// FNV-1a over a name's bytes from its last to its first.
constexpr std::uint64_t hashOffset = 14695981039346656037ull;
std::uint64_t hashStep(std::uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
}
std::uint64_t hashFromTheEnd(std::string_view name) {
    std::uint64_t hash = hashOffset;
    for (std::size_t i = name.size(); i-- > 0;) hash = hashStep(hash, name[i]);
    return hash;
}

// Sorts in byte order and drops repeats. Each view carries its first eight bytes as a number
// (zeros after a shorter one, which no domain holds), so most comparisons never reach memory.
void sortUnique(std::vector<std::string_view>& domains) {
    struct Keyed {
        std::uint64_t key;
        std::string_view domain;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(domains.size());
    for (auto domain : domains) {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < 8; ++i)
            key = key << 8 | (i < domain.size() ? static_cast<unsigned char>(domain[i]) : 0u);
        keyed.push_back({key, domain});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.domain < b.domain;
    });
    domains.clear();
    for (const auto& entry : keyed)
        if (domains.empty() || domains.back() != entry.domain) domains.push_back(entry.domain);
}

}  // namespace

std::vector<std::string> parseFilterListDomains(std::string_view filterList) {
    // Lists hold hundreds of thousands of rules: the domains are views into one lower-cased copy
    // of the list, gathered unsorted and sorted once, and only the survivors become strings.
    // Lower-casing the whole list changes no line break and no rule's form, only its letters.
    std::string lowered(filterList);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::vector<std::string_view> blocked;
    std::vector<std::string_view> exceptions;
    forEachLine(lowered, [&](std::string_view line) {
        line = trimmedSpacesAndTabs(line);
        if (line.empty() || line.back() != '^') return;
        std::size_t prefix;
        std::vector<std::string_view>* into;
        if (line.starts_with("@@||")) {
            prefix = 4;
            into = &exceptions;
        } else if (line.starts_with("||")) {
            prefix = 2;
            into = &blocked;
        } else {
            return;
        }
        if (line.size() < prefix + 1) return;
        std::string_view domain = line.substr(prefix, line.size() - prefix - 1);
        if (isPlainDomain(domain)) into->push_back(domain);
    });
    sortUnique(blocked);
    if (!exceptions.empty()) {
        // Most rules are freed by no exception: a filter of the exceptions' hashes, taken from
        // each name's end so that one pass over a domain hashes it and all its parents, answers
        // them without a lookup.
        constexpr std::size_t filterBits = std::size_t{1} << 20;
        std::vector<std::uint64_t> filter(filterBits / 64);
        auto bit = [&](std::uint64_t hash) -> std::pair<std::size_t, std::uint64_t> {
            std::size_t index = static_cast<std::size_t>(hash >> 44) & (filterBits - 1);
            return {index / 64, std::uint64_t{1} << (index % 64)};
        };
        for (auto exception : exceptions) {
            auto [word, mask] = bit(hashFromTheEnd(exception));
            filter[word] |= mask;
        }
        std::unordered_set<std::string_view> excepted(exceptions.begin(), exceptions.end(), exceptions.size() * 2);
        std::erase_if(blocked, [&](std::string_view domain) {
            std::uint64_t hash = hashOffset;
            for (std::size_t i = domain.size(); i-- > 0;) {
                hash = hashStep(hash, domain[i]);
                if (i > 0 && domain[i - 1] != '.') continue;
                auto [word, mask] = bit(hash);
                if ((filter[word] & mask) && excepted.contains(domain.substr(i))) return true;
            }
            return false;
        });
    }
    return {blocked.begin(), blocked.end()};  // in byte order
}

bool isOutsideExceptions(std::string_view domain, const std::set<std::string, std::less<>>& exceptions) {
    if (exceptions.empty()) return true;
    return !isExcepted(domain, [&](std::string_view name) { return exceptions.contains(name); });
}

}  // namespace mirl
