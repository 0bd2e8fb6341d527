#include "core/model/Url.h"

#include <limits>

namespace mirl {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or a complete percent escape.
bool isValidComponent(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return false;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

bool isValidIPLiteral(std::string_view inside) {
    if (inside.empty()) return false;
    if (inside.front() == 'v' || inside.front() == 'V') {
        // IPvFuture: "v" hex+ "." (unreserved / sub-delims / ":")+
        auto dot = inside.find('.');
        if (dot == std::string_view::npos || dot < 2) return false;
        for (std::size_t i = 1; i < dot; ++i)
            if (!isHex(inside[i])) return false;
        auto rest = inside.substr(dot + 1);
        if (rest.empty()) return false;
        for (char c : rest)
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
        return true;
    }
    bool colon = false;
    for (char c : inside) {
        if (c == ':')
            colon = true;
        else if (!isHex(c) && c != '.')
            return false;
    }
    return colon;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    url.text_ = std::string(text);
    std::string_view rest = text;

    // Scheme: a letter, then letters, digits, "+", "-" or ".", up to the first ":" that comes
    // before any "/", "?" or "#".
    auto colon = rest.find(':');
    auto firstDelimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos &&
        (firstDelimiter == std::string_view::npos || colon < firstDelimiter) && colon > 0) {
        auto scheme = rest.substr(0, colon);
        if (!isAlpha(scheme[0])) return std::nullopt;
        for (char c : scheme)
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        url.scheme_ = std::string(scheme);
        rest.remove_prefix(colon + 1);
    } else if (colon == 0) {
        return std::nullopt;
    }

    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        auto fragment = rest.substr(hash + 1);
        if (!isValidComponent(fragment, ":@/?")) return std::nullopt;
        url.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        auto query = rest.substr(question + 1);
        if (!isValidComponent(query, ":@/?")) return std::nullopt;
        url.query_ = std::string(query);
        rest = rest.substr(0, question);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

        auto at = authority.rfind('@');
        if (at != std::string_view::npos) {
            auto userInfo = authority.substr(0, at);
            if (!isValidComponent(userInfo, ":")) return std::nullopt;
            auto separator = userInfo.find(':');
            url.user_ = std::string(userInfo.substr(0, separator));
            if (separator != std::string_view::npos)
                url.password_ = std::string(userInfo.substr(separator + 1));
            authority.remove_prefix(at + 1);
        }

        std::string_view host;
        std::string_view port;
        if (!authority.empty() && authority.front() == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos || !isValidIPLiteral(authority.substr(1, close - 1)))
                return std::nullopt;
            host = authority.substr(0, close + 1);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else {
            auto portColon = authority.rfind(':');
            host = authority.substr(0, portColon);
            if (portColon != std::string_view::npos) port = authority.substr(portColon + 1);
            if (!isValidComponent(host, "")) return std::nullopt;
        }
        if (!port.empty()) {
            long long value = 0;
            for (char c : port) {
                if (!isDigit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
                if (value > std::numeric_limits<int>::max()) return std::nullopt;
            }
            url.port_ = static_cast<int>(value);
        }
        if (!host.empty()) url.host_ = std::string(host);
    } else if (!url.scheme_ && !rest.empty()) {
        // A relative path's first segment must not hold ":" (it would read as a scheme).
        auto segment = rest.substr(0, rest.find('/'));
        if (segment.find(':') != std::string_view::npos) return std::nullopt;
    }

    if (!isValidComponent(rest, ":@/")) return std::nullopt;
    url.path_ = std::string(rest);
    return url;
}

bool addressCarriesUserInfo(std::string_view address) {
    if (auto url = Url::parse(address)) return url->hasUserInfo();
    // Not a valid address: look for "@" in whatever stands where the authority would be.
    auto start = address.find("//");
    if (start == std::string_view::npos) return false;
    auto colon = address.find(':');
    if (start != 0 && (colon == std::string_view::npos || colon + 1 != start)) return false;
    auto authority = address.substr(start + 2);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    return authority.find('@') != std::string_view::npos;
}

}  // namespace mirl
