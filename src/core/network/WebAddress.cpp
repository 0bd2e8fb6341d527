/*
 * Decides whether a parsed URL or bare host counts as a usable web address. isValidWebAddress
 * leads: it checks the scheme and user information, lower-cases the host once, then tries local
 * names, IP literals and finally domain-name rules ending in a look-up in TopLevelDomains. The
 * helpers work on views into that lower-cased copy, so the copy must outlive them. No state is
 * kept between calls.
 */
#include "core/network/WebAddress.h"

#include <arpa/inet.h>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"

namespace mirl {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Lower-cased ASCII text, on the stack for host-sized text: the address bar checks hosts on
// every keystroke.
class Lowercased {
public:
    explicit Lowercased(std::string_view text) {
        // The comma expression sizes large_ before taking its data pointer. Text of up to 256
        // bytes uses small_ and needs no allocation.
        char* out = text.size() <= sizeof small_ ? small_ : (large_.resize(text.size()), large_.data());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        view_ = std::string_view(out, text.size());
    }
    // view_ points into this object's own buffer, so a copy would still refer to the source's
    // storage.
    Lowercased(const Lowercased&) = delete;
    Lowercased& operator=(const Lowercased&) = delete;
    std::string_view view() const { return view_; }

private:
    char small_[256];
    std::string large_;
    std::string_view view_;
};

// The text without any of `characters` at either end.
std::string_view trimmed(std::string_view text, std::string_view characters) {
    std::size_t begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

// The standard integer parse: an optional sign, then decimal digits only.
std::optional<long> parseInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!isDecimalDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the next step at 1,000,009 or less, however many digits
        // follow.
        if (value > 100'000) value = 100'000;  // far out of range already; avoids overflow
    }
    return negative ? -value : value;
}

bool isPrivateIPv4(std::string_view host) {
    long parts[4];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = host.find('.', start);
        std::string_view piece =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Checked before the write below, so a fifth piece, as in "10.0.0.1.5", can't run past the
        // array.
        if (count == 4) return false;
        auto value = parseInteger(piece);
        if (!value || *value < 0 || *value > 255) return false;
        parts[count++] = *value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 4) return false;
    return parts[0] == 10 || parts[0] == 127 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
           (parts[0] == 192 && parts[1] == 168);
}

bool isIPAddress(std::string_view host) {
    if (host.size() > 64) return false;
    // inet_pton wants zero-terminated text, which a view doesn't promise; the extra byte holds the
    // terminator for a host of 64 bytes.
    char text[65];
    host.copy(text, host.size());
    text[host.size()] = '\0';
    unsigned char address[16];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

// Calls `visit` with each piece between dots, empty pieces included; stops at the first false.
template <class Visit>
bool everyLabel(std::string_view host, Visit visit) {
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = host.find('.', start);
        // "a..b" is visited as "a", "" and "b", and an empty host as one empty piece, so
        // isHostLabel gets to reject the gaps.
        if (!visit(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

bool isHttpScheme(const std::optional<std::string>& scheme) {
    if (!scheme || scheme->size() < 4 || scheme->size() > 5 || !startsWithIgnoringAsciiCase(*scheme, "http"))
        return false;
    return scheme->size() == 4 || (*scheme)[4] == 's' || (*scheme)[4] == 'S';
}

bool hasScheme(const Url& url, std::string_view scheme) {
    const auto& written = url.scheme();
    return written && written->size() == scheme.size() && startsWithIgnoringAsciiCase(*written, scheme);
}

bool isHostLabel(std::string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           !containsNonLabelCharacter(label);
}

bool allHostLabels(std::string_view host) { return everyLabel(host, isHostLabel); }

bool isLocalNetworkHost(std::optional<std::string_view> host) {
    if (!host) return false;
    Lowercased lowered(*host);
    std::string_view name = trimmed(lowered.view(), "[].");
    if (name == "localhost" || name.ends_with(".localhost") || name.ends_with(".local") || name == "::1" ||
        name == "0.0.0.0")
        return true;
    return isPrivateIPv4(name);
}

bool isValidWebAddress(const Url& url, const TopLevelDomains& domains) {
    if (!isHttpScheme(url.scheme()) || url.hasUserInfo() || !url.host()) return false;
    Lowercased lowered(*url.host());
    std::string_view host = lowered.view();
    // One closing dot is legal in a full domain name. Left in place it would produce an empty last
    // label and fail "example.com.".
    if (host.ends_with('.')) host.remove_suffix(1);
    // Local names and IP literals must pass before the label rules: "localhost" has one label and
    // "[::1]" holds characters no label may have.
    if (isLocalNetworkHost(host)) return true;
    if (isIPAddress(trimmed(host, "[]"))) return true;

    if (host.size() > 253) return false;
    std::size_t labels = 0;
    std::string_view last;
    bool wellFormed = everyLabel(host, [&](std::string_view label) {
        ++labels;
        last = label;
        return isHostLabel(label);
    });
    // A single label such as "intranet" is refused even when well formed.
    if (!wellFormed || labels < 2) return false;
    // The set holds lower-case labels, which the lower-cased host matches.
    return domains.contains(last);
}

bool isValidWebAddress(const std::optional<Url>& url, const TopLevelDomains& domains) {
    return url && isValidWebAddress(*url, domains);
}

// Upper-case letters count as non-label characters, so mixed-case hosts must be lower-cased before
// they come here.
bool containsNonLabelCharacter(std::string_view text) {
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return true;
    return false;
}

}  // namespace mirl
