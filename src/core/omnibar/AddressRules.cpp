/*
 * Turns what is typed in the address bar into a URL to open, and URLs back into short text to
 * show. resolveAddressInput tries a built-in page or explicit web address, then a local host, then
 * a public domain, and falls back to a search; the overload that knows the current page first
 * checks whether the text still describes that page. The host rules it relies on are here too,
 * along with the reading of search words out of Google result addresses. Everything is computed
 * from the arguments, with no state kept between calls.
 */
#include "core/omnibar/AddressRules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>

#include "core/model/BrowserPage.h"
#include "core/base/Text.h"
#include "core/search/TopLevelDomains.h"

namespace mirl {

namespace {

// Compared with the whole lower-cased host, so other subdomains and country domains are not
// treated as Google searches.
constexpr std::string_view googleHosts[] = {"google.com", "www.google.com"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isHttpScheme(const std::optional<std::string>& scheme) {
    if (!scheme || scheme->size() < 4 || scheme->size() > 5 || !startsWithIgnoringAsciiCase(*scheme, "http"))
        return false;
    return scheme->size() == 4 || (*scheme)[4] == 's' || (*scheme)[4] == 'S';
}

// "^[a-zA-Z][a-zA-Z0-9+.-]*:": the text starts like a URL scheme.
bool startsWithSchemeLikePrefix(std::string_view text) {
    // Hosts with a port pass as well: "localhost:3000" and "example.com:8080" both look like a
    // scheme before the colon. resolveAddressInput has to tell these apart.
    if (text.empty() || !isAsciiLetter(text[0])) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return true;
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '.' || c == '-')) return false;
    }
    return false;
}

// "^[^ /:]+\.[^ /:]+:[0-9]+": a dotted host and a port.
bool startsWithDottedHostAndPort(std::string_view text) {
    std::size_t end = text.find_first_of(" /:");
    if (end == std::string_view::npos || text[end] != ':') return false;
    if (end + 1 >= text.size() || !isAsciiDigit(text[end + 1])) return false;
    // Searching from index 1 demands a character before the dot, and the last test demands one
    // between dot and colon. In "example.com:8080" the dot is at 7 and the colon at 11, so 8 < 11
    // passes; "a.:1" fails with 2 < 2.
    std::size_t dot = text.find('.', 1);
    return dot != std::string_view::npos && dot + 1 < end;
}

// Lower-cased ASCII text, on the stack for host-sized text: the address bar checks hosts on
// every keystroke.
class Lowercased {
public:
    explicit Lowercased(std::string_view text) {
        // Text beyond 256 bytes goes to large_, which is resized before its pointer is taken.
        char* out = text.size() <= sizeof small_ ? small_ : (large_.resize(text.size()), large_.data());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        view_ = std::string_view(out, text.size());
    }
    // Copying is barred because view_ would go on pointing at the other object's small_ buffer.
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
        if (!isAsciiDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Any value this large fails the 0 to 255 test in isPrivateIPv4 anyway, so the exact
        // number no longer matters.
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
        // Stops a fifth piece before it is stored; fewer than four pieces are caught after the
        // loop.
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
    char text[65];
    host.copy(text, host.size());
    // The view may be a slice of longer text, so the copy gets its own terminator for inet_pton.
    text[host.size()] = '\0';
    unsigned char address[16];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

// A label of a domain name: 1 to 63 bytes of a-z, 0-9 and "-", not starting or ending in "-".
bool isHostLabel(std::string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           !containsNonLabelCharacter(label);
}

// Calls `visit` with each piece between dots, empty pieces included; stops at the first false.
template <class Visit>
bool everyLabel(std::string_view host, Visit visit) {
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = host.find('.', start);
        // Without a dot the whole host is the one piece. A closing dot yields a final empty piece,
        // which is why callers strip it first.
        if (!visit(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool schemeIs(const Url& url, std::string_view scheme) { return url.scheme() && *url.scheme() == scheme; }

}  // namespace

// The order of the attempts settles ambiguous text. "localhost:3000" looks like a scheme but goes
// to http as a local host, "example.com:8080" goes to https if "com" is in `domains`, and "two
// words" becomes a search. Blank text gives none.
std::optional<Url> resolveAddressInput(std::string_view text, SearchEngine engine,
                                       std::optional<std::string_view> customTemplate,
                                       const TopLevelDomains& domains) {
    std::string_view input = trimmedWhitespaceAndNewlines(text);
    if (input.empty()) return std::nullopt;

    // Only text that starts with a scheme can be a built-in page or an explicit web address.
    bool schemeLike = startsWithSchemeLikePrefix(input);
    if (auto url = schemeLike ? Url::parse(input) : std::nullopt) {
        if (browserPageFromInternalURL(*url)) return url;
        if (isHttpScheme(url->scheme()) && url->host()) return url;
    }

    // Text with inner whitespace is treated as search words, never as a bare host.
    if (!containsWhitespaceOrNewline(input)) {
        // "http://" and "https://" in front of the text give the same components; parse once.
        std::string withScheme;
        withScheme.reserve(input.size() + 8);
        withScheme.append("https://").append(input);
        if (auto httpsURL = Url::parse(withScheme)) {
            // Local hosts are opened over plain http. Input with user information is not accepted
            // as a local address.
            if (isLocalNetworkHost(httpsURL->host()) && !httpsURL->hasUserInfo())
                return httpsURL->withScheme("http");
            // Scheme-like text counts as a host only when a dotted name and a port digit follow,
            // which keeps text such as "word:other" for the search below.
            if ((!schemeLike || startsWithDottedHostAndPort(input)) && isValidWebAddress(*httpsURL, domains))
                return httpsURL;
        }
    }

    return searchURL(engine, input, customTemplate);
}

// Resolves text edited while a page is open. Text that still names the page returns currentURL
// itself, so its scheme and exact form survive; anything else goes to the overload above. Pages
// that aren't http or https get no such treatment.
std::optional<Url> resolveAddressInput(std::string_view text, const std::optional<Url>& currentURL,
                                       SearchEngine engine, std::optional<std::string_view> customTemplate,
                                       const TopLevelDomains& domains) {
    std::string_view input = trimmedWhitespaceAndNewlines(text);
    if (!currentURL || (!schemeIs(*currentURL, "http") && !schemeIs(*currentURL, "https")))
        return resolveAddressInput(input, engine, customTemplate, domains);

    std::string_view current = currentURL->absoluteString();
    if (startsWithIgnoringAsciiCase(current, "https://"))
        current.remove_prefix(8);
    else if (current.starts_with("http://"))
        current.remove_prefix(7);
    if (input == current) return currentURL;

    // On a Google results page, typing the same words again keeps that page instead of starting a
    // search with the chosen engine.
    if (auto words = googleSearchQuery(currentURL); words && trimmedWhitespaceAndNewlines(*words) == input)
        return currentURL;

    // An explicit scheme must leave here, before the step below that could turn a typed https
    // address back into http.
    if (input.find("://") != std::string_view::npos)
        return resolveAddressInput(input, engine, customTemplate, domains);

    auto candidate = resolveAddressInput(input, engine, customTemplate, domains);
    if (!candidate) return std::nullopt;
    // Editing the path of a plain-http page keeps it on http.
    if (candidate->host() == currentURL->host() && candidate->port() == currentURL->port() &&
        schemeIs(*currentURL, "http"))
        return candidate->withScheme("http");
    return candidate;
}

// Brackets and outer dots are trimmed first, so "[::1]" is compared as "::1" and "LOCALHOST." as
// "localhost". A missing host is not local.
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
    // Only one closing dot is forgiven; a second one leaves an empty label, which isHostLabel
    // rejects.
    if (host.ends_with('.')) host.remove_suffix(1);
    if (isLocalNetworkHost(host)) return true;
    if (isIPAddress(trimmed(host, "[]"))) return true;

    // The limit applies after the closing dot is gone.
    if (host.size() > 253) return false;
    std::size_t labels = 0;
    std::string_view last;
    bool wellFormed = everyLabel(host, [&](std::string_view label) {
        ++labels;
        last = label;
        return isHostLabel(label);
    });
    if (!wellFormed || labels < 2) return false;
    // `last` views the lower-cased copy, which lives until the function returns.
    return domains.contains(last);
}

bool isValidWebAddress(const std::optional<Url>& url, const TopLevelDomains& domains) {
    return url && isValidWebAddress(*url, domains);
}

std::optional<std::string> hostFromTypedAddress(std::string_view text) {
    std::string lowered = asciiLowercased(trimmedWhitespaceAndNewlines(text));
    std::string_view rest = lowered;
    if (rest.starts_with("https://")) rest.remove_prefix(8);
    if (rest.starts_with("http://")) rest.remove_prefix(7);
    if (rest.starts_with("www.")) rest.remove_prefix(4);
    if (rest.find('.') == std::string_view::npos) return std::nullopt;

    auto url = Url::parse("https://" + std::string(rest));
    if (!url || !url->host()) return std::nullopt;
    if (url->user() || url->password() || url->port() || !url->path().empty() || url->query() ||
        url->fragment())
        return std::nullopt;
    // Looks at the typed text as well as the parsed parts, so a separator with nothing after it,
    // as in "example.com#", is refused whatever the parser reports for it.
    if (containsWhitespaceOrNewline(rest) || rest.find_first_of("/?#@:%") != std::string_view::npos)
        return std::nullopt;

    std::string host = asciiLowercased(*url->host());
    std::string_view labels = host;
    // Only the view loses the closing dot for checking; the returned host keeps it.
    if (labels.ends_with('.')) labels.remove_suffix(1);
    if (!everyLabel(labels, isHostLabel)) return std::nullopt;
    return host;
}

std::string displayAddress(const std::optional<Url>& url) {
    if (!url) return "search or surf...";
    if (!isHttpScheme(url->scheme()) || !url->host()) return url->absoluteString();
    std::string_view host = *url->host();
    if (host.starts_with("www.")) host.remove_prefix(4);
    std::string text(host);
    if (url->port()) text += ":" + std::to_string(*url->port());
    if (url->path() != "/") text += url->path();
    if (auto query = url->query()) text.append("?").append(*query);
    if (auto fragment = url->fragment()) text.append("#").append(*fragment);
    return text;
}

std::string displayAddressWithoutQuery(const std::optional<Url>& url) {
    if (!url) return displayAddress(std::nullopt);
    return displayAddress(url->withoutQueryAndFragment());
}

std::optional<std::string> secureOrigin(const Url& url) {
    if (!schemeIs(url, "https") || !url.host() || url.hasUserInfo()) return std::nullopt;
    // The host keeps its brackets when it is an IPv6 literal, so the origin stays a valid address.
    std::string origin = "https://" + asciiLowercased(*url.host());
    // Port 443 is the https default and is left out, so an address with and without it yields the
    // same origin text.
    if (url.port() && *url.port() != 443) origin += ":" + std::to_string(*url.port());
    return origin;
}

namespace {

// The value of the one "q" item of a query, its "+" read as spaces and its escapes left as
// they are; none without one or with two.
std::optional<std::string> googleQueryValue(std::string_view query) {
    // The outer optional records that a "q" item was seen, the inner one whether it had "=". A
    // bare "q" therefore still counts, and "q&q=x" is refused as two items.
    std::optional<std::optional<std::string_view>> value;  // the one "q" item and its value
    std::size_t start = 0;
    for (;;) {
        std::size_t end = query.find('&', start);
        std::string_view item =
            query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t equals = item.find('=');
        // Names are compared after decoding, so "%71=x" also counts as "q". A name that can't be
        // decoded is passed over.
        auto name = percentDecoded(item.substr(0, equals));
        if (name && *name == "q") {
            if (value) return std::nullopt;  // two "q" items
            value = equals == std::string_view::npos ? std::nullopt : std::optional(item.substr(equals + 1));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!value || !*value) return std::nullopt;
    // The pluses must be replaced before the escapes are decoded. "c%2B%2B+tips" becomes "c%2B%2B
    // tips" here and "c++ tips" later; the other order would lose the real plus signs.
    std::string plusAsSpace(**value);
    std::replace(plusAsSpace.begin(), plusAsSpace.end(), '+', ' ');
    return plusAsSpace;
}

// The same for a Google search address.
std::optional<std::string> googleSearchQueryValue(const std::optional<Url>& url) {
    if (!url || (!schemeIs(*url, "https") && !schemeIs(*url, "http")) || !url->host()) return std::nullopt;
    std::string host = asciiLowercased(*url->host());
    if (std::find(std::begin(googleHosts), std::end(googleHosts), host) == std::end(googleHosts))
        return std::nullopt;
    // Only the plain results path qualifies; user information or a port rules the address out.
    if (url->hasUserInfo() || url->port() || url->path() != "/search") return std::nullopt;
    if (!url->query()) return std::nullopt;
    return googleQueryValue(*url->query());
}

// The decoded words of a "q" value; none when they are blank.
std::optional<std::string> googleWordsOf(const std::optional<std::string>& value) {
    std::optional<std::string> words;
    if (value) words = percentDecoded(*value);
    // Covers a missing value, escapes that can't be decoded and words made of whitespace alone.
    if (!words || trimmedWhitespaceAndNewlines(*words).empty()) return std::nullopt;
    return words;
}

}  // namespace

std::optional<std::string> googleSearchQuery(const std::optional<Url>& url) {
    return googleWordsOf(googleSearchQueryValue(url));
}

// For a query string already separated from its address: the "q" rules are the same, but no host
// or path is checked.
std::optional<std::string> googleSearchWords(std::string_view query) {
    return googleWordsOf(googleQueryValue(query));
}

std::optional<std::string> googleSearchQueryForReading(const std::optional<Url>& url) {
    // Success here proves that the "q" value exists, so the next line may dereference it. The raw
    // value is fetched again because the reading form does its own decoding.
    if (!googleSearchQuery(url)) return std::nullopt;
    return percentDecodedForReading(*googleSearchQueryValue(url), AddressReading::label);
}

// Expects lower-cased text: "A" is reported just like "_" or a space. Empty text gives false, so
// isHostLabel tests for emptiness itself.
bool containsNonLabelCharacter(std::string_view text) {
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return true;
    return false;
}

}  // namespace mirl
