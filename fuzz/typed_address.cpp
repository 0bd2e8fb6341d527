// Text typed into the address bar, and addresses as `Url` reads them.
#include "FuzzSupport.h"
#include "core/addresses/AddressRules.h"
#include "core/base/Url.h"
#include "core/network/TopLevelDomains.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    auto text = fuzz::text(data, size);

    if (auto url = Url::parse(text)) {
        // The browser's form of the address reads back as itself.
        auto again = Url::parse(url->absoluteString());
        fuzz::require(again && again->absoluteString() == url->absoluteString());
        (void)url->withoutQueryAndFragment();
        if (url->scheme()) (void)url->withScheme("https");
        (void)url->inserting(size / 2, "a%20");
        (void)displayAddress(url);
        (void)displayAddressWithoutQuery(url);
        (void)secureOrigin(*url);
        (void)googleSearchQuery(url);
        (void)isValidWebAddress(*url, domains);
    }
    (void)percentDecoded(text);
    (void)percentEncodeQueryItem(text);
    // A typed host is a domain name in lower-case ASCII, however it was typed.
    if (auto host = hostFromTypedAddress(text))
        for (char c : *host) fuzz::require(c == '.' || !containsNonLabelCharacter(std::string_view(&c, 1)));
    (void)containsNonLabelCharacter(text);
    (void)isLocalNetworkHost(text);
    for (auto engine : {SearchEngine::google, SearchEngine::custom}) {
        auto resolved = resolveAddressInput(text, engine, "https://search.example/?q={query}", domains);
        if (!resolved) continue;
        auto again = Url::parse(resolved->absoluteString());
        fuzz::require(again && again->absoluteString() == resolved->absoluteString() && resolved->host());
    }
    auto current = Url::parse("http://192.168.1.1:8080/admin");
    (void)resolveAddressInput(text, current, SearchEngine::duckduckgo, std::nullopt, domains);
    return 0;
}
