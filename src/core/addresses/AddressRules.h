#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/SearchEngine.h"
#include "core/network/WebAddress.h"

namespace mirl {

class TopLevelDomains;
class Url;

// The browser's rules for addresses: typed text to a URL (web address, local-network address,
// built-in page or search) and URLs to address-bar text. Pure functions; failures are none.
// Whether a host is a web host depends on the known top-level domains, which callers pass in.

// Typed text (address bar, pin editor, scripting) to the URL it means: a built-in page, an
// http(s) URL given with its scheme, "http://" for local-network hosts, "https://" for an
// acceptable web address, else a search with `engine` (none when that gives no URL).
std::optional<Url> resolveAddressInput(std::string_view text, SearchEngine engine,
                                       std::optional<std::string_view> customTemplate,
                                       const TopLevelDomains& domains);
// The same for an address bar opened on `currentURL`: unchanged text gives the page itself,
// and an edit of a plain-http page's address on the same host and port stays on http.
std::optional<Url> resolveAddressInput(std::string_view text, const std::optional<Url>& currentURL,
                                       SearchEngine engine, std::optional<std::string_view> customTemplate,
                                       const TopLevelDomains& domains);

// The bare host that typed text names ("HTTPS://WWW.Example.COM" gives "example.com"), or none
// when the text is more than a host.
std::optional<std::string> hostFromTypedAddress(std::string_view text);

// Address-bar text: an http(s) URL without its scheme, a leading "www." and a lone "/" path;
// other URLs whole; "search or surf..." for none.
std::string displayAddress(const std::optional<Url>& url);
std::string displayAddressWithoutQuery(const std::optional<Url>& url);

// "https://" + the lower-cased host + a port other than 443; none unless the URL is https with a
// host and no user information.
std::optional<std::string> secureOrigin(const Url& url);

// The search words of a Google web search URL ("q=hello+world" gives "hello world"), not
// trimmed; none for any other URL or a blank query.
std::optional<std::string> googleSearchQuery(const std::optional<Url>& url);
// The words googleSearchQuery() gives for an http(s) address on a Google host with the path
// "/search", no user and no port, whose query (after "?", before "#") is `query`.
std::optional<std::string> googleSearchWords(std::string_view query);
// The same words as the address label shows them: escapes of characters that could reorder, hide
// or fake what the reader sees stay encoded, as in the rest of the label.
std::optional<std::string> googleSearchQueryForReading(const std::optional<Url>& url);

}  // namespace mirl
