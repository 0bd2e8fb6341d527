/*
 * Checks the rules that turn address-bar text into an address or a search, and addresses back into
 * text to show. The tests are mostly tables of inputs and exact expected strings, with an empty
 * optional standing for "no result". The resolving tests go through one small helper or call the
 * resolver directly when they need the current page or the parsed result. They share a built-in
 * list of top-level domains that stays unchanged, while the test that swaps lists builds its own.
 * A fixed-seed random run then checks the general promise that text which is not blank gives a
 * usable address.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/addresses/AddressRules.h"
#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

// The built-in list; tests that change the list use their own.
const TopLevelDomains& builtIn() {
    // Built on the first call and then shared. The fetch callback drops its completion without
    // calling it, so no download can finish and change the labels between tests.
    static const TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    return domains;
}

// Turns the result into text so a table can compare it directly. This is the form without a
// current page; KeepsTheCurrentPageAndItsPlainHttp covers the other overload. The defaults let a
// test name only the argument it is about.
std::optional<std::string> resolved(std::string_view text, SearchEngine engine = SearchEngine::google,
                                    std::optional<std::string_view> customTemplate = std::nullopt,
                                    const TopLevelDomains& domains = builtIn()) {
    auto url = resolveAddressInput(text, engine, customTemplate, domains);
    if (!url) return std::nullopt;
    return url->absoluteString();
}

// The words must arrive already percent-encoded. Each expected encoding is therefore written out
// by hand, and an encoder mistake cannot cancel itself out in the comparison.
std::string search(std::string_view encoded) {
    return "https://www.google.com/search?q=" + std::string(encoded);
}

TEST(ResolveAddressInput, TurnsTypedTextIntoAnAddressOrASearch) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // Blank text means nothing.
        {"", std::nullopt},
        {"   \n\t ", std::nullopt},
        // Local network: plain http.
        {"localhost:3000", "http://localhost:3000"},
        {"LOCALHOST", "http://LOCALHOST"},
        {"printer.local", "http://printer.local"},
        {"app.localhost/x", "http://app.localhost/x"},
        {"[::1]:8080", "http://[::1]:8080"},
        {"192.168.1.20", "http://192.168.1.20"},
        {"10.0.0.1/admin", "http://10.0.0.1/admin"},
        {"0.0.0.0:8000", "http://0.0.0.0:8000"},
        // Web addresses: https.
        {"example.com", "https://example.com"},
        {"  example.com  ", "https://example.com"},
        {"example.com:8080/path", "https://example.com:8080/path"},
        {"www.example.co.uk/a?b=c#d", "https://www.example.co.uk/a?b=c#d"},
        {"8.8.8.8", "https://8.8.8.8"},
        {"[2001:db8::1]/", "https://[2001:db8::1]/"},
        {"example.com.", "https://example.com."},
        {"shop.example.za", "https://shop.example.za"},  // a registry with only deeper rules
        {"xn--80ak6aa92e.xn--p1ai", "https://xn--80ak6aa92e.xn--p1ai"},
        // Explicit http(s): as it parses, no further test.
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"http://intranet", "http://intranet"},
        {"https://user:pw@example.com:9/x", "https://user:pw@example.com:9/x"},
        // Built-in pages.
        {"mirl://settings", "mirl://settings"},
        {"MIRL://Settings/", "MIRL://Settings/"},
        {"mirl://new-tab", "mirl://new-tab"},
        {"mirl://web", search("mirl%3A%2F%2Fweb")},
        {"mirl://history/today", search("mirl%3A%2F%2Fhistory%2Ftoday")},
        // Everything else is a search.
        {"example.notatld", search("example.notatld")},
        {"intranet", search("intranet")},
        {"hello world", search("hello%20world")},
        {"example.com with words", search("example.com%20with%20words")},
        {"ftp://host", search("ftp%3A%2F%2Fhost")},
        {"mailto:a", search("mailto%3Aa")},
        {"file:///etc/passwd", search("file%3A%2F%2F%2Fetc%2Fpasswd")},
        {"javascript:alert(1)", search("javascript%3Aalert%281%29")},
        {"about:blank", search("about%3Ablank")},
        {"data:text/html,<b>", search("data%3Atext%2Fhtml%2C%3Cb%3E")},
        {"user@example.com", search("user%40example.com")},
        {"-bad.com", search("-bad.com")},
        {"exa_mple.com", search("exa_mple.com")},
        {"a..com", search("a..com")},
        {"169.254.1.1", "https://169.254.1.1"},  // link-local: no local-network host, but an IP literal
        {"a b&c", search("a%20b%26c")},
        {"c++", search("c%2B%2B")},
        {"é", search("%C3%A9")},
    };
    for (const auto& c : cases) EXPECT_EQ(resolved(c.input), c.expected) << c.input;
}

TEST(ResolveAddressInput, TakesHostsAndPathsInAnyScriptAsAddresses) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // The host goes to its ASCII form, the path is percent-encoded.
        {"bücher.de", "https://xn--bcher-kva.de"},
        {"Bücher.DE/Straße", "https://xn--bcher-kva.de/Stra%C3%9Fe"},
        {"faß.de", "https://xn--fa-hia.de"},
        {"www.bücher.de:8080", "https://www.xn--bcher-kva.de:8080"},
        {"пример.рф/путь?q=слово",
         "https://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C?q=%D1%81%D0%BB%D0%BE%D0%B2%D0%BE"},
        {"example.com/ü", "https://example.com/%C3%BC"},
        {"example.com/Köln#Köln", "https://example.com/K%C3%B6ln#K%C3%B6ln"},
        {"münchen.local", "http://xn--mnchen-3ya.local"},
        {"https://bücher.de/Köln", "https://xn--bcher-kva.de/K%C3%B6ln"},
        {"xn--bcher-kva.de", "https://xn--bcher-kva.de"},
        // Characters the strict syntax refuses, as pages write them.
        {"example.com/wiki/A|B", "https://example.com/wiki/A%7CB"},
        {"example.com/?q={x}&a[]=1", "https://example.com/?q=%7Bx%7D&a%5B%5D=1"},
        {"example.com/50%", "https://example.com/50%25"},
        {"https://example.com/a b", "https://example.com/a%20b"},  // an explicit address as written
        // Not a valid host: a search.
        {"bücher.notatld", search("b%C3%BCcher.notatld")},
        {"bücher", search("b%C3%BCcher")},
        {"bü cher.de", search("b%C3%BC%20cher.de")},
        {"\xF0\x9F\x98\x80.com", search("%F0%9F%98%80.com")},
        {"example.com/a b", search("example.com%2Fa%20b")},
    };
    for (const auto& c : cases) EXPECT_EQ(resolved(c.input), c.expected) << c.input;
}

TEST(ResolveAddressInput, SearchesWithTheChosenEngine) {
    // Engines differ in more than the host: this one takes its query at the root path, not under
    // "/search".
    EXPECT_EQ(resolved("cats", SearchEngine::duckduckgo), "https://duckduckgo.com/?q=cats");
    EXPECT_EQ(resolved("cats", SearchEngine::custom, "https://find.example/?q={query}"),
              "https://find.example/?q=cats");
    // An unusable custom template gives nothing for text that would become a search…
    EXPECT_EQ(resolved("cats", SearchEngine::custom, std::nullopt), std::nullopt);
    // The placeholder is present and only the scheme differs from the template accepted above, so
    // plain http alone is enough to make a template unusable.
    EXPECT_EQ(resolved("cats", SearchEngine::custom, "http://find.example/?q={query}"), std::nullopt);
    // …but addresses still resolve.
    EXPECT_EQ(resolved("example.com", SearchEngine::custom, std::nullopt), "https://example.com");
}

TEST(ResolveAddressInput, FollowsTheKnownTopLevelDomainsAsTheyChange) {
    // Add a label through a saved list, then take it away the same way.
    TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    // Starts from all the known labels so that the saved list differs from the built-in one by the
    // extra label alone. The joined text has no newline at its end, so the extra must bring its
    // own in front, as "\nNEWTLD" does.
    auto listOf = [](const std::string& extra) {
        std::string text = "# Version 2024060100";
        for (const auto& label : knownTopLevelDomains()) text += "\n" + label;
        return text + extra;
    };
    // The folder lives until the lambda returns, which keeps the file in place for the load.
    // Snapshot and load get the same time, so the saved list has an age of zero and staleness
    // plays no part in the result.
    auto adopt = [&](const std::string& text) {
        test::TempDir folder;
        Date now = Date::fromUnixSeconds(1'700'000'000);
        writeFileAtomically(folder / "iana-tlds.json",
                            encodeDocument(TopLevelDomains::Snapshot{now, text}));
        domains.load(folder / "iana-tlds.json", now);
    };
    // Holds the list by reference, so each call sees whatever was adopted last.
    auto resolvedNow = [&](std::string_view text) {
        return resolved(text, SearchEngine::google, std::nullopt, domains);
    };
    EXPECT_EQ(resolvedNow("shop.example.newtld"), search("shop.example.newtld"));
    adopt(listOf("\nNEWTLD"));
    EXPECT_EQ(resolvedNow("shop.example.newtld"), "https://shop.example.newtld");
    // The second list lacks the label, and the search expected next shows that loading replaces
    // the earlier labels instead of adding to them.
    adopt(listOf(""));
    EXPECT_EQ(resolvedNow("shop.example.newtld"), search("shop.example.newtld"));
}

TEST(ResolveAddressInput, SurvivesHostileText) {
    // A million letters cut in half by one space: long text with a blank inside, which has to end
    // as a search without failing on its size.
    std::string huge(1'000'000, 'a');
    huge[500'000] = ' ';
    // None of these is blank, so each must resolve to something. The text with a NUL is built with
    // its length of 7, because a plain C string would stop after the "a". Others hold bytes that
    // are not UTF-8, direction marks, or brackets and colons that open a host or port and never
    // finish it.
    const std::string inputs[] = {
        huge,
        std::string(1'000'000, '.'),
        std::string(300, 'a') + ".com",
        "\xFF\xFE\xFD",
        "exa\xC3mple.com",
        std::string("a\0b.com", 7),
        "\u202Eexample.com",  // a right-to-left override in front
        "example.com\u200F",
        "\x01\x02\x7F",
        "http://\u202Eevil.com",
        "%00",
        "[",
        "]:80",
        "[::1",
        ":",
        "//",
        "\\\\server\\share",
    };
    for (const auto& input : inputs) {
        auto url = resolveAddressInput(input, SearchEngine::google, std::nullopt, builtIn());
        // Must be an ASSERT, since the next check dereferences the result. The message is cut to
        // 40 bytes so that a failure on the million-byte inputs stays readable.
        ASSERT_TRUE(url) << input.substr(0, 40);
        EXPECT_TRUE(url->scheme() == "https" || url->scheme() == "http")
            << url->absoluteString().substr(0, 80);
    }

    // Random bytes and random mixes of URL-ish pieces: always http(s), or a built-in page.
    std::mt19937 random(20240601);
    // Chosen to build near-addresses: "%2" is an escape cut short, "\xE2\x80\xAE" is the UTF-8
    // form of the right-to-left override, and "\xFF" can occur in no valid UTF-8 text.
    const std::string pieces[] = {
        "http", "https", "mirl", "://",       ":",        "/",           ".",   "..", "com", "local",
        "[",    "]",     "@",    "?",         "#",        "%",           "%2",  " ",  "\t",  "\xE2\x80\xAE",
        "\xFF", "-",     "8080", "localhost", "settings", "192.168.0.1", "::1", "\\", "\n"};
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        // Between 0 and 11 parts. Length 0 gives the empty text, so the branch for "no result" is
        // reached as well.
        int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            // About one part in four is a raw byte, which can split a piece's neighbours or leave
            // the whole text invalid as UTF-8.
            if (random() % 4 == 0)
                text += static_cast<char>(random() % 256);
            else
                text += pieces[random() % std::size(pieces)];
        }
        auto url = resolveAddressInput(text, SearchEngine::google, std::nullopt, builtIn());
        // No result is allowed only for text that trims to nothing; giving up on other input would
        // leave the user with no response.
        if (!url) {
            EXPECT_TRUE(trimmedWhitespaceAndNewlines(text).empty()) << text;
            continue;
        }
        std::string scheme = asciiLowercased(url->scheme().value_or(""));
        // A scheme alone is not enough. An http(s) result without a host could not be opened, so
        // the host is required here and for built-in pages too.
        bool web = (scheme == "http" || scheme == "https") && url->host();
        bool internal = scheme == "mirl" && url->host();
        EXPECT_TRUE(web || internal) << text << " → " << url->absoluteString();
    }
}

TEST(ResolveAddressInput, KeepsTheCurrentPageAndItsPlainHttp) {
    struct Case {
        const char* current;
        const char* input;
        std::optional<std::string> expected;
    };
    // A typed address takes over plain http only when host and port both match the current page:
    // "shop.example.com:8080/b" stays on http, while the same host without the port goes to https.
    // An explicit scheme wins over the current page. Search words equal to those of the current
    // results page return that page's own address, which is why "hello world" keeps its "+" where
    // a new search would write "%20".
    const Case cases[] = {
        {"http://shop.example.com:8080/a", "shop.example.com:8080/b", "http://shop.example.com:8080/b"},
        {"http://shop.example.com:8080/a", "shop.example.com:8080/a", "http://shop.example.com:8080/a"},
        {"http://shop.example.com:8080/a", "other.example.com", "https://other.example.com"},
        {"http://shop.example.com:8080/a", "shop.example.com/b", "https://shop.example.com/b"},  // other port
        {"https://example.com/a", "example.com/b", "https://example.com/b"},
        {"HTTPS://example.com/a", "example.com/a", "https://example.com/a"},  // not exactly "https"
        {"https://example.com/a", "  example.com/a ", "https://example.com/a"},
        {"https://www.google.com/search?q=hello+world", "hello world",
         "https://www.google.com/search?q=hello+world"},
        {"https://www.google.com/search?q=hello+world", "hello there", search("hello%20there")},
        {"http://example.com/a", "http://example.com/b", "http://example.com/b"},
        {"http://example.com/a", "https://example.com/b", "https://example.com/b"},
        {"mirl://settings", "example.com", "https://example.com"},
        {"http://example.com/a", "   ", std::nullopt},
        // Hosts compare in their ASCII form, however they were typed.
        {"http://xn--bcher-kva.de/a", "bücher.de/b", "http://xn--bcher-kva.de/b"},
        {"http://xn--bcher-kva.de/a", "xn--bcher-kva.de/a", "http://xn--bcher-kva.de/a"},
    };
    for (const auto& c : cases) {
        // Parsing gives an optional, which is the type the resolver takes for the current page.
        auto url = resolveAddressInput(c.input, Url::parse(c.current), SearchEngine::google, std::nullopt, builtIn());
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected)
            << c.current << " | " << c.input;
    }
    // With no current page there is no plain http to keep, so the outcome is that of the shorter
    // overload.
    EXPECT_EQ(resolveAddressInput("example.com", std::nullopt, SearchEngine::google, std::nullopt, builtIn())
                  ->absoluteString(),
              "https://example.com");
}

TEST(HostFromTypedAddress, TakesABareHostOutOfTypedText) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"  HTTPS://WWW.Example.COM  ", "example.com"},
        {"http://example.com", "example.com"},
        {"https://http://example.com", "example.com"},
        {"www.example.co.uk", "example.co.uk"},
        {"example.com.", "example.com."},
        {"example.notatld", "example.notatld"},  // no top-level-domain test here
        {"example.com/", std::nullopt},
        {"example.com:80", std::nullopt},
        {"example.com:", std::nullopt},
        {"user@example.com", std::nullopt},
        {"example", std::nullopt},
        {"example.com?x", std::nullopt},
        {"example.com#x", std::nullopt},
        {"exa%6dple.com", std::nullopt},
        {"-a.com", std::nullopt},
        {"a..com", std::nullopt},
        {"a b.com", std::nullopt},
        {"[::1]", std::nullopt},
        {"", std::nullopt},
        // A host in another script comes back in the ASCII form addresses keep.
        {"Bücher.DE", "xn--bcher-kva.de"},
        {"https://www.bücher.de", "xn--bcher-kva.de"},
        {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
        {"bücher.de/", std::nullopt},
        {"bücher.de/Köln", std::nullopt},
        {"\xF0\x9F\x98\x80.com", std::nullopt},
        {"ü", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(hostFromTypedAddress(c.text), c.expected) << c.text;
}

TEST(DisplayAddress, ShowsHttpAddressesWithoutScheme) {
    struct Case {
        std::optional<std::string> url;
        const char* expected;
        const char* withoutQuery;
    };
    const Case cases[] = {
        {std::nullopt, "search or surf...", "search or surf..."},
        {"https://www.example.com/", "example.com", "example.com"},
        {"http://example.com:80/a?b=1#c", "example.com:80/a?b=1#c", "example.com:80/a"},
        {"https://WWW.Example.com/x", "WWW.Example.com/x", "WWW.Example.com/x"},
        {"https://example.com", "example.com", "example.com"},
        {"https://example.com//", "example.com//", "example.com//"},
        {"https://example.com/?", "example.com?", "example.com"},
        {"http://[::1]:8080/", "[::1]:8080", "[::1]:8080"},
        {"mirl://settings", "mirl://settings", "mirl://settings"},
        {"mailto:a@b.c", "mailto:a@b.c", "mailto:a@b.c"},
    };
    for (const auto& c : cases) {
        auto url = c.url ? Url::parse(*c.url) : std::nullopt;
        EXPECT_EQ(displayAddress(url), c.expected) << c.url.value_or("(none)");
        // Both forms are checked on the same parsed address, so the table shows exactly what the
        // shorter one leaves out.
        EXPECT_EQ(displayAddressWithoutQuery(url), c.withoutQuery) << c.url.value_or("(none)");
    }
}

TEST(SecureOrigin, IsTheHttpsOriginWithoutDefaultPort) {
    struct Case {
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://Example.com:443/x", "https://example.com"},
        {"https://example.com:8443/x?y", "https://example.com:8443"},
        {"https://example.com", "https://example.com"},
        {"http://example.com", std::nullopt},
        {"HTTPS://example.com", std::nullopt},
        {"https://u@example.com", std::nullopt},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"https:/path", std::nullopt},
    };
    // Every address in the table has to parse; value() throws on one that does not, which fails
    // the test instead of comparing nothing.
    for (const auto& c : cases) EXPECT_EQ(secureOrigin(Url::parse(c.url).value()), c.expected) << c.url;
}

TEST(GoogleSearchQuery, ReadsTheSearchWordsBack) {
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> expected;
    };
    // "+" is read as a space and "%2B" as a plus, so "q=%2B1" gives "+1". The parameter's name is
    // decoded too: "%71" is "q". Spaces around the words are kept, but a query of nothing else
    // counts as none. Two "q" parameters are ambiguous and give nothing. Capitals are accepted in
    // the host but not in the scheme, and an explicit port is refused even when it is the default
    // 443.
    const Case cases[] = {
        {"https://www.google.com/search?q=hello+world", "hello world"},
        {"https://google.com/search?q=%2B1", "+1"},
        {"http://www.google.com/search?client=x&q=caf%C3%A9&hl=en", "café"},
        {"https://WWW.GOOGLE.COM/search?q=a", "a"},
        {"https://www.google.com/search?%71=named", "named"},
        {"https://www.google.com/search?q=+a+", " a "},
        {"https://www.google.com/search?q=%20", std::nullopt},
        {"https://www.google.com/search?q=", std::nullopt},
        {"https://www.google.com/search?q", std::nullopt},
        {"https://www.google.com/search?q=a&q=b", std::nullopt},
        {"https://www.google.com/search?q=%zz", "%zz"},  // a "%" that starts no escape is read as itself
        {"https://www.google.com/search/?q=a", std::nullopt},
        {"https://www.google.com/search", std::nullopt},
        {"https://www.google.com:443/search?q=a", std::nullopt},
        {"https://u@www.google.com/search?q=a", std::nullopt},
        {"https://images.google.com/search?q=a", std::nullopt},
        {"ftp://www.google.com/search?q=a", std::nullopt},
        {"HTTPS://www.google.com/search?q=a", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The empty row stands for having no page at all and must give no words.
        auto url = c.url ? Url::parse(*c.url) : std::nullopt;
        EXPECT_EQ(googleSearchQuery(url), c.expected) << c.url.value_or("(none)");
    }
}

}  // namespace
}  // namespace mirl
