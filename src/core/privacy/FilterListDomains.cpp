#include "core/privacy/FilterListDomains.h"

#include <algorithm>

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

}  // namespace

std::vector<std::string> parseFilterListDomains(std::string_view filterList) {
    // Gathered unsorted and sorted once: far cheaper than a tree insert per line on lists of
    // hundreds of thousands of rules.
    std::vector<std::string> blocked;
    std::vector<std::string> exceptions;
    forEachLine(filterList, [&](std::string_view line) {
        line = trimmedSpacesAndTabs(line);
        if (line.empty() || line.back() != '^') return;
        std::size_t prefix;
        std::vector<std::string>* into;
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
        std::string domain(line.substr(prefix, line.size() - prefix - 1));
        for (char& c : domain)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (isPlainDomain(domain)) into->push_back(std::move(domain));
    });
    auto sortUnique = [](std::vector<std::string>& domains) {
        std::sort(domains.begin(), domains.end());
        domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    };
    sortUnique(blocked);
    if (exceptions.empty()) return blocked;
    sortUnique(exceptions);
    auto excepted = [&](std::string_view domain) {
        return std::binary_search(exceptions.begin(), exceptions.end(), domain, std::less<>());
    };
    std::erase_if(blocked, [&](const std::string& domain) { return isExcepted(domain, excepted); });
    return blocked;  // in byte order
}

bool isOutsideExceptions(std::string_view domain, const std::set<std::string, std::less<>>& exceptions) {
    if (exceptions.empty()) return true;
    return !isExcepted(domain, [&](std::string_view name) { return exceptions.contains(name); });
}

}  // namespace mirl
