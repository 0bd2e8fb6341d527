#include "core/privacy/ContentRules.h"

#include <algorithm>

#include "core/base/Json.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

// Splits at every line break: LF, VT, FF, CR, CR LF, U+0085, U+2028 and U+2029.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    std::size_t i = 0;
    auto finish = [&](std::size_t end, std::size_t next) {
        if (end > start) out.push_back(text.substr(start, end - start));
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
    return out;
}

bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// ^[a-z0-9][a-z0-9.-]*\.[a-z]{2,}$ and no "..".
bool isPlainDomain(std::string_view domain) {
    if (domain.empty() || !(isLowerLetter(domain[0]) || (domain[0] >= '0' && domain[0] <= '9'))) return false;
    for (char c : domain)
        if (!isLowerLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
    if (domain.find("..") != std::string_view::npos) return false;
    auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) return false;
    for (char c : domain.substr(dot + 1))
        if (!isLowerLetter(c)) return false;
    return true;
}

}  // namespace

std::vector<std::string> blockedDomains(std::string_view filterList) {
    std::set<std::string, std::less<>> blocked;
    std::set<std::string, std::less<>> exceptions;
    for (auto line : lines(filterList)) {
        line = trimmedWhitespaceAndNewlines(line);
        if (line.empty() || line.back() != '^') continue;
        std::size_t prefix;
        std::set<std::string, std::less<>>* into;
        if (line.starts_with("@@||")) {
            prefix = 4;
            into = &exceptions;
        } else if (line.starts_with("||")) {
            prefix = 2;
            into = &blocked;
        } else {
            continue;
        }
        if (line.size() < prefix + 1) continue;
        auto domain = asciiLowercased(line.substr(prefix, line.size() - prefix - 1));
        if (isPlainDomain(domain)) into->insert(std::move(domain));
    }
    std::vector<std::string> out;
    for (const auto& domain : blocked)
        if (isOutsideExceptions(domain, exceptions)) out.push_back(domain);
    return out;  // the set keeps them in byte order
}

bool isOutsideExceptions(std::string_view domain, const std::set<std::string, std::less<>>& exceptions) {
    // The domain itself, then every parent domain after each ".".
    if (exceptions.contains(domain)) return false;
    for (auto dot = domain.find('.'); dot != std::string_view::npos; dot = domain.find('.', dot + 1))
        if (exceptions.contains(domain.substr(dot + 1))) return false;
    return true;
}

std::string makeContentRuleJSON(const std::vector<std::string>& domains) {
    static const char* resourceTypes[] = {"image", "style-sheet",  "script", "font",
                                          "raw",   "svg-document", "media",  "popup"};
    JsonWriter out;
    out.beginArray();
    for (const auto& domain : domains) {
        std::string escaped;
        for (char c : domain) {
            if (c == '.') escaped.push_back('\\');
            escaped.push_back(c);
        }
        out.beginObject();
        out.key("trigger");
        out.beginObject();
        putMember(out, "url-filter", "^https?://([^/]+\\.)?" + escaped + "[:/]");
        out.key("resource-type");
        out.beginArray();
        for (const char* type : resourceTypes) out.string(type);
        out.endArray();
        out.endObject();
        out.key("action");
        out.beginObject();
        putMember(out, "type", "block");
        out.endObject();
        out.endObject();
    }
    out.endArray();
    return out.take();
}

bool blocksContent(bool blockerEnabled, const std::vector<std::string>& allowedSites,
                   const std::optional<std::string>& host) {
    if (!blockerEnabled) return false;
    return !host || std::find(allowedSites.begin(), allowedSites.end(), *host) == allowedSites.end();
}

}  // namespace mirl
