#include "core/addresses/AddressRules.h"

#include <algorithm>
#include <iterator>

#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/model/BrowserPage.h"

namespace mirl {

namespace {

constexpr std::string_view googleHosts[] = {"google.com", "www.google.com"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "^[a-zA-Z][a-zA-Z0-9+.-]*:": the text starts like a URL scheme.
bool startsWithSchemeLikePrefix(std::string_view text) {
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
    std::size_t dot = text.find('.', 1);
    return dot != std::string_view::npos && dot + 1 < end;
}

bool schemeIs(const Url& url, std::string_view scheme) { return url.scheme() && *url.scheme() == scheme; }

}  // namespace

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

    if (!containsWhitespaceOrNewline(input)) {
        // "http://" and "https://" in front of the text give the same components; parse once.
        std::string withScheme;
        withScheme.reserve(input.size() + 8);
        withScheme.append("https://").append(input);
        if (auto httpsURL = Url::parse(withScheme)) {
            if (isLocalNetworkHost(httpsURL->host()) && !httpsURL->hasUserInfo())
                return httpsURL->withScheme("http");
            if ((!schemeLike || startsWithDottedHostAndPort(input)) && isValidWebAddress(*httpsURL, domains))
                return httpsURL;
        }
    }

    return searchURL(engine, input, customTemplate);
}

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

    if (auto words = googleSearchQuery(currentURL); words && trimmedWhitespaceAndNewlines(*words) == input)
        return currentURL;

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
    if (containsWhitespaceOrNewline(rest) || rest.find_first_of("/?#@:%") != std::string_view::npos)
        return std::nullopt;

    std::string host = asciiLowercased(*url->host());
    std::string_view labels = host;
    if (labels.ends_with('.')) labels.remove_suffix(1);
    if (!allHostLabels(labels)) return std::nullopt;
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
    if (url.port() && *url.port() != 443) origin += ":" + std::to_string(*url.port());
    return origin;
}

namespace {

// The value of the one "q" item of a query, its "+" read as spaces and its escapes left as
// they are; none without one or with two.
std::optional<std::string> googleQueryValue(std::string_view query) {
    std::optional<std::optional<std::string_view>> value;  // the one "q" item and its value
    std::size_t start = 0;
    for (;;) {
        std::size_t end = query.find('&', start);
        std::string_view item =
            query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t equals = item.find('=');
        auto name = percentDecoded(item.substr(0, equals));
        if (name && *name == "q") {
            if (value) return std::nullopt;  // two "q" items
            value = equals == std::string_view::npos ? std::nullopt : std::optional(item.substr(equals + 1));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!value || !*value) return std::nullopt;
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
    if (url->hasUserInfo() || url->port() || url->path() != "/search") return std::nullopt;
    if (!url->query()) return std::nullopt;
    return googleQueryValue(*url->query());
}

// The decoded words of a "q" value; none when they are blank.
std::optional<std::string> googleWordsOf(const std::optional<std::string>& value) {
    std::optional<std::string> words;
    if (value) words = percentDecoded(*value);
    if (!words || trimmedWhitespaceAndNewlines(*words).empty()) return std::nullopt;
    return words;
}

}  // namespace

std::optional<std::string> googleSearchQuery(const std::optional<Url>& url) {
    return googleWordsOf(googleSearchQueryValue(url));
}

std::optional<std::string> googleSearchWords(std::string_view query) {
    return googleWordsOf(googleQueryValue(query));
}

std::optional<std::string> googleSearchQueryForReading(const std::optional<Url>& url) {
    if (!googleSearchQuery(url)) return std::nullopt;
    return percentDecodedForReading(*googleSearchQueryValue(url), AddressReading::label);
}

}  // namespace mirl
