/*
 * Decides which addresses an extension's website pattern covers. ExtensionMatchPattern::parse
 * splits the pattern's text into scheme, host, port and path, or refuses it. To test an address,
 * matches splits it with urlParts and compares the two part by part; covers compares two patterns
 * in the same order. Schemes and hosts are lowercased on both sides, so case doesn't count there,
 * while paths go through matchesGlob as written.
 */
#include "core/extensions/ExtensionMatchPattern.h"

#include <algorithm>
#include <array>

#include "core/base/Text.h"

namespace mirl {

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

std::optional<UrlParts> urlParts(std::string_view url) {
    auto separator = url.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = asciiLowercased(url.substr(0, separator));
    auto rest = url.substr(separator + 3);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    auto end = rest.find_first_of("/?");
    auto authority = rest.substr(0, end);
    std::string path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
    if (path.front() == '?') path.insert(path.begin(), '/');
    parts.path = path;
    // Without this step, the colon between a user name and a password would be taken for the one
    // before the port.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets stay in the host, as they do in parse: "[::1]:8080" gives host "[::1]" and
        // port "8080".
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            parts.port = std::string(authority.substr(close + 2));
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        parts.port = std::string(authority.substr(colon + 1));
    }
    parts.host = asciiLowercased(host);
    // The scheme's usual port is filled in, so a pattern with port 443 matches an https address
    // that names none.
    if (parts.port.empty()) {
        if (parts.scheme == "http" || parts.scheme == "ws") parts.port = "80";
        if (parts.scheme == "https" || parts.scheme == "wss") parts.port = "443";
    }
    return parts;
}

bool isWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool schemeCovers(std::string_view pattern, std::string_view scheme) {
    // "*" takes web sockets too. It appears as the scheme on the right when covers compares two
    // patterns.
    if (pattern == "*") return isWebScheme(scheme) || scheme == "ws" || scheme == "wss" || scheme == "*";
    return pattern == scheme;
}

bool hostCovers(const std::string& host, bool anySubdomain, std::string_view candidate) {
    if (host == "*") return true;
    if (candidate == host) return true;
    // The dot keeps whole labels: for "example.com", "a.example.com" passes and "badexample.com"
    // doesn't. The bare host has already passed above.
    return anySubdomain && candidate.size() > host.size() && candidate.ends_with(host) &&
           candidate[candidate.size() - host.size() - 1] == '.';
}

}  // namespace

bool matchesGlob(std::string_view glob, std::string_view text) {
    // Greedy matching with one backtrack point: linear for the patterns extensions write.
    std::size_t g = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            mark = t;
        } else if (g < glob.size() && glob[g] == text[t]) {
            ++g;
            ++t;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

std::optional<ExtensionMatchPattern> ExtensionMatchPattern::parse(std::string_view text) {
    ExtensionMatchPattern pattern;
    pattern.text_ = std::string(text);
    if (text == "<all_urls>") {
        pattern.allURLs_ = true;
        return pattern;
    }
    auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    static constexpr std::array<std::string_view, 7> schemes{"*",   "http", "https", "file",
                                                             "ftp", "ws",   "wss"};
    pattern.scheme_ = asciiLowercased(text.substr(0, separator));
    if (std::find(schemes.begin(), schemes.end(), pattern.scheme_) == schemes.end()) return std::nullopt;
    auto rest = text.substr(separator + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto authority = rest.substr(0, slash);
    pattern.path_ = std::string(rest.substr(slash));
    if (pattern.scheme_ == "file") {
        if (!authority.empty()) return std::nullopt;
        return pattern;
    }
    // An authority ending in "]" is a bracketed address without a port, so the colons in "[::1]"
    // aren't taken for one.
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos && !authority.ends_with(']')) {
        auto port = authority.substr(colon + 1);
        if (port.empty() || (port != "*" && !std::all_of(port.begin(), port.end(),
                                                         [](char c) { return c >= '0' && c <= '9'; })))
            return std::nullopt;
        // Port "*" is stored as no port, which matches any.
        if (port != "*") pattern.port_ = std::string(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return std::nullopt;
    if (authority == "*") {
        pattern.host_ = "*";
    } else {
        if (authority.starts_with("*.")) {
            pattern.anySubdomain_ = true;
            authority = authority.substr(2);
        }
        // A star may only be the whole host or its first label: "*.example.com" passes, "a.*.com"
        // and "*." don't.
        if (authority.empty() || authority.find('*') != std::string_view::npos) return std::nullopt;
        pattern.host_ = asciiLowercased(authority);
    }
    return pattern;
}

bool ExtensionMatchPattern::matches(std::string_view url) const {
    auto parts = urlParts(url);
    if (!parts) return false;
    if (allURLs_)
        return isWebScheme(parts->scheme) || parts->scheme == "ws" || parts->scheme == "wss" ||
               parts->scheme == "ftp" || parts->scheme == "file";
    if (!schemeCovers(scheme_, parts->scheme)) return false;
    if (scheme_ != "file") {
        if (parts->host.empty() || !hostCovers(host_, anySubdomain_, parts->host)) return false;
        if (port_ && *port_ != parts->port) return false;
    }
    // The path includes the query, so "/search" doesn't match "/search?q=1", but "/search*" does.
    return matchesGlob(path_, parts->path);
}

bool ExtensionMatchPattern::covers(const ExtensionMatchPattern& other) const {
    if (allURLs_) return true;
    if (other.allURLs_) return false;
    if (!schemeCovers(scheme_, other.scheme_)) return false;
    if (scheme_ != "file") {
        if (other.host_ == "*" && host_ != "*") return false;
        // One fixed host can't cover a host with all its subdomains.
        if (other.anySubdomain_ && !anySubdomain_ && host_ != "*") return false;
        if (!hostCovers(host_, anySubdomain_, other.host_)) return false;
        // A pattern without a port takes any port, so one limited to a port can't cover it.
        if (port_ && other.port_ != port_) return false;
    }
    return matchesGlob(path_, other.path_);
}

std::vector<std::string> ExtensionMatchPattern::engineForms() const {
    if (allURLs_) return {"*://*/*", "file:///*"};
    if (scheme_ == "file") return {"file://" + path_};
    std::string host = host_ == "*" ? "*" : (anySubdomain_ ? "*." : "") + host_;
    return {scheme_ + "://" + host + path_};
}

}  // namespace mirl
