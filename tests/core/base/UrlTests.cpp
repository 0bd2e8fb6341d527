#include <gtest/gtest.h>

#include "core/base/Url.h"

using namespace mirl;

TEST(Url, ParsesTheComponentsAsWritten) {
    auto url = Url::parse("HTTPS://User:Pass@Example.COM:8443/a/b%20c?x=1&y=/#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "HTTPS");
    EXPECT_EQ(url->user(), "User");
    EXPECT_EQ(url->password(), "Pass");
    EXPECT_EQ(url->host(), "Example.COM");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b%20c");
    EXPECT_EQ(url->query(), "x=1&y=/");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->absoluteString(), "HTTPS://User:Pass@Example.COM:8443/a/b%20c?x=1&y=/#frag");

    auto ipv6 = Url::parse("http://[::1]:8080");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host(), "[::1]");
    EXPECT_EQ(ipv6->port(), 8080);
    EXPECT_EQ(ipv6->path(), "");

    auto relative = Url::parse("example.com/path");
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->scheme());
    EXPECT_FALSE(relative->host());

    auto mail = Url::parse("mailto:someone@example.com");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->hasUserInfo());
    EXPECT_EQ(mail->path(), "someone@example.com");

    EXPECT_FALSE(Url::parse("http:///path")->host());
    EXPECT_EQ(Url::parse("http://host:/")->port(), std::nullopt);
    EXPECT_EQ(Url::parse("http://@host/")->user(), "");
}

TEST(Url, ReadsAddressesAsTheEngineAndPeopleWriteThem) {
    struct Case {
        const char* written;
        const char* read;
        std::optional<std::string_view> host;
        const char* path;
    };
    const Case cases[] = {
        // The web engine keeps these as the page wrote them.
        {"https://example.com/?a[]=1", "https://example.com/?a%5B%5D=1", "example.com", "/"},
        {"https://en.wikipedia.org/wiki/A|B", "https://en.wikipedia.org/wiki/A%7CB", "en.wikipedia.org",
         "/wiki/A%7CB"},
        {"https://example.com/?q=100%", "https://example.com/?q=100%25", "example.com", "/"},
        {"https://example.com/#a#b", "https://example.com/#a%23b", "example.com", "/"},
        {"https://example.com/?q={x}", "https://example.com/?q=%7Bx%7D", "example.com", "/"},
        {"https://example.com/a%2", "https://example.com/a%252", "example.com", "/a%252"},
        {"https://example.com/%zz", "https://example.com/%25zz", "example.com", "/%25zz"},
        {"http://example.com/a\\b^`\"<>", "http://example.com/a%5Cb%5E%60%22%3C%3E", "example.com",
         "/a%5Cb%5E%60%22%3C%3E"},
        {"https://example.com/a b?c d#e f", "https://example.com/a%20b?c%20d#e%20f", "example.com", "/a%20b"},
        {"http://[::1]:8080/[x]", "http://[::1]:8080/%5Bx%5D", "[::1]", "/%5Bx%5D"},
        // People write hosts and paths in their own script; the host goes to ASCII by IDNA.
        {"https://bücher.de/", "https://xn--bcher-kva.de/", "xn--bcher-kva.de", "/"},
        {"https://BÜCHER.DE:8443/x", "https://xn--bcher-kva.de:8443/x", "xn--bcher-kva.de", "/x"},
        {"https://faß.de", "https://xn--fa-hia.de", "xn--fa-hia.de", ""},            // non-transitional
        {"https://bücher。de", "https://xn--bcher-kva.de", "xn--bcher-kva.de", ""},  // ideographic full stop
        {"https://пример.рф/", "https://xn--e1afmkfd.xn--p1ai/", "xn--e1afmkfd.xn--p1ai", "/"},
        {"https://user@bücher.de/", "https://user@xn--bcher-kva.de/", "xn--bcher-kva.de", "/"},
        {"https://example.com/Köln?stadt=Köln#Köln",
         "https://example.com/K%C3%B6ln?stadt=K%C3%B6ln#K%C3%B6ln", "example.com", "/K%C3%B6ln"},
        {"example.com/ü", "example.com/%C3%BC", std::nullopt, "example.com/%C3%BC"},
        // Already in the browser's form: unchanged.
        {"https://xn--bcher-kva.de/K%C3%B6ln?q=%7Bx%7D", "https://xn--bcher-kva.de/K%C3%B6ln?q=%7Bx%7D",
         "xn--bcher-kva.de", "/K%C3%B6ln"},
        {"HTTPS://Example.COM/a?b#c", "HTTPS://Example.COM/a?b#c", "Example.COM", "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        auto url = Url::parse(c.written);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.read);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->path(), c.path);
        // Reading the read form again changes nothing.
        EXPECT_EQ(Url::parse(url->absoluteString()).value().absoluteString(), c.read);
    }
}

TEST(Url, RefusesTextNoBrowserTakes) {
    const std::string refused[] = {
        "http://exa mple.com/",   // white space in the host
        "https://example.com /",  // and before the path
        " https://example.com",   // or at either end
        "https://example.com/ ",
        "https://a.com/a\tb",  // control characters anywhere
        "https://a.com/\x01",
        std::string("https://a.com/\0x", 17),
        "https://a.com/\x7F",
        "http://[::1/",
        "http://[zz]/",
        "http://host:80a/",
        "http://a\"b/",
        ":nothing",
        "1http://x/",
        "https://a.com:99999",  // no such port
        "http://host:99999999999/",
        "https://\xF0\x9F\x98\x80.com/",            // IDNA refuses the host
        std::string("https://b\xFC") + "cher.de/",  // not UTF-8
        "https://\xC3\xBC@example.com/",            // a user name outside ASCII
    };
    for (const auto& text : refused) EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, UserInformationIsFoundAlsoInBrokenAddresses) {
    struct Case {
        const char* address;
        bool carries;
    };
    const Case cases[] = {
        {"https://user:secret@example.com/", true},
        {"https://user@example.com/", true},
        {"https://:secret@example.com/", true},
        {"https://user:sec ret@example.com/", true},
        {"//user@example.com/", true},
        {"https://example.com/@handle", false},
        {"https://example.com/?next=a@b", false},
        {"mailto:someone@example.com", false},
        {"not a url @ all", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(addressCarriesUserInfo(c.address), c.carries) << c.address;
}

TEST(Url, AnAddressPastTheLimitIsKeptByItsLeadingParts) {
    const std::string filler(addressByteLimit, 'a');
    struct Case {
        std::string address;
        std::string kept;
    };
    const Case cases[] = {
        {"https://example.com/p?q=1#top", "https://example.com/p?q=1#top"},
        {"https://example.com/p?" + filler.substr(0, 100) + "#" + filler,
         "https://example.com/p?" + filler.substr(0, 100)},
        {"https://example.com/p#" + filler, "https://example.com/p"},
        {"https://example.com/p?" + filler + "#top", "https://example.com/p"},
        {"https://example.com/" + filler + "?q=1", "https://example.com/"},
        {"https://example.com:8080/" + filler, "https://example.com:8080/"},
        {"https://" + filler + ".example/", ""},
        {"data:text/html," + filler, ""},
        {"https://example.com/#" + filler.substr(0, addressByteLimit - 21),
         "https://example.com/#" + filler.substr(0, addressByteLimit - 21)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundedAddress(c.address), c.kept) << c.address.substr(0, 40);
        EXPECT_LE(boundedAddress(c.address).size(), addressByteLimit);
    }
}

TEST(Url, TextPastTheLimitIsNoAddress) {
    EXPECT_FALSE(Url::parse("https://example.com/#" + std::string(addressByteLimit, 'a')));
    EXPECT_TRUE(Url::parse("https://example.com/#" + std::string(addressByteLimit - 21, 'a')));
}

namespace {

struct Components {
    const char* text;
    const char* scheme;
    std::optional<std::string_view> user, password, host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string_view> query, fragment;
};

TEST(Url, ReportsEachComponentOrNone) {
    using std::nullopt;
    const Components cases[] = {
        {"https://example.com", "https", nullopt, nullopt, "example.com", nullopt, "", nullopt, nullopt},
        {"HTTP://Example.COM/", "HTTP", nullopt, nullopt, "Example.COM", nullopt, "/", nullopt, nullopt},
        {"https://u:p@a.com:8443/x/y?q=1&r#frag", "https", "u", "p", "a.com", 8443, "/x/y", "q=1&r", "frag"},
        {"https://@a.com", "https", "", nullopt, "a.com", nullopt, "", nullopt, nullopt},
        {"https://a.com:/", "https", nullopt, nullopt, "a.com", nullopt, "/", nullopt, nullopt},
        {"https://a.com?", "https", nullopt, nullopt, "a.com", nullopt, "", "", nullopt},
        {"https://a.com#", "https", nullopt, nullopt, "a.com", nullopt, "", nullopt, ""},
        {"http://[::1]:8080/x", "http", nullopt, nullopt, "[::1]", 8080, "/x", nullopt, nullopt},
        {"http://192.168.1.20", "http", nullopt, nullopt, "192.168.1.20", nullopt, "", nullopt, nullopt},
        {"mailto:a@b.c", "mailto", nullopt, nullopt, nullopt, nullopt, "a@b.c", nullopt, nullopt},
        {"localhost:3000", "localhost", nullopt, nullopt, nullopt, nullopt, "3000", nullopt, nullopt},
        {"file:///etc/hosts", "file", nullopt, nullopt, nullopt, nullopt, "/etc/hosts", nullopt, nullopt},
        {"https://a.com/%20b", "https", nullopt, nullopt, "a.com", nullopt, "/%20b", nullopt, nullopt},
        {"https://a.com:0080", "https", nullopt, nullopt, "a.com", 80, "", nullopt, nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->password(), c.password);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
}

TEST(Url, ChangesSchemeAndDropsQueryKeepingTheRest) {
    auto url = Url::parse("http://u@a.com:81/p?q#f").value();
    auto https = url.withScheme("https");
    EXPECT_EQ(https.absoluteString(), "https://u@a.com:81/p?q#f");
    EXPECT_EQ(https.scheme(), "https");
    EXPECT_EQ(https.host(), "a.com");
    EXPECT_EQ(https.user(), "u");
    EXPECT_EQ(https.path(), "/p");
    EXPECT_EQ(https.query(), "q");
    EXPECT_EQ(https.fragment(), "f");

    auto bare = https.withoutQueryAndFragment();
    EXPECT_EQ(bare.absoluteString(), "https://u@a.com:81/p");
    EXPECT_FALSE(bare.query());
    EXPECT_FALSE(bare.fragment());
    EXPECT_EQ(bare.port(), 81);
}

TEST(Url, InsertsTextWhereItCannotChangeTheAuthority) {
    struct Case {
        const char* url;
        std::size_t offset;
        const char* text;
        std::optional<std::string> expected;
        std::optional<std::string_view> host, path, query, fragment;
    };
    const Case cases[] = {
        {"https://a.com/s?q=", 18, "x%20y", "https://a.com/s?q=x%20y", "a.com", "/s", "q=x%20y",
         std::nullopt},
        {"https://a.com/s?q=&l=en#f", 18, "x", "https://a.com/s?q=x&l=en#f", "a.com", "/s", "q=x&l=en", "f"},
        {"https://a.com/", 14, "x", "https://a.com/x", "a.com", "/x", std::nullopt, std::nullopt},
        {"https://a.com/p#", 16, "x", "https://a.com/p#x", "a.com", "/p", std::nullopt, "x"},
        {"https://a.com/p?", 16, "x", "https://a.com/p?x", "a.com", "/p", "x", std::nullopt},
        {"mailto:", 7, "x", "mailto:x", std::nullopt, "x", std::nullopt, std::nullopt},
        // At the start of the path the text would join the host: parsed as a whole instead.
        {"https://a.com", 13, "x", "https://a.comx", "a.comx", "", std::nullopt, std::nullopt},
        {"file:///p", 7, "h", "file://h/p", "h", "/p", std::nullopt, std::nullopt},
        // Characters that are not unreserved: parsed as a whole, or refused.
        {"https://a.com/s?q=", 18, "a#b", "https://a.com/s?q=a#b", "a.com", "/s", "q=a", "b"},
        {"https://a.com/s?q=", 18, "a b", "https://a.com/s?q=a%20b", "a.com", "/s", "q=a%20b", std::nullopt},
        {"https://a.com/s?q=", 18, "%2", "https://a.com/s?q=%252", "a.com", "/s", "q=%252", std::nullopt},
        {"https://a.com/s?q=", 18, "a\x01", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
        {"https://a.com/", 99, "x", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
        // Text that would complete an escape before it: read as a whole.
        {"https://a.com/s?q=%25", 20, "zz", "https://a.com/s?q=%252zz5", "a.com", "/s", "q=%252zz5",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " + " + c.text);
        auto url = Url::parse(c.url).value().inserting(c.offset, c.text);
        ASSERT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected);
        if (!url) continue;
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        EXPECT_EQ(Url::parse(url->absoluteString()).value().query(), url->query());
    }
}

TEST(Url, ParsesLongPathsAndHostileText) {
    std::string path;
    for (int i = 0; i < 2000; ++i) path += "/segment" + std::to_string(i);
    auto url = Url::parse("https://a.com" + path + "?q#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), path);
    EXPECT_EQ(url->query(), "q");

    EXPECT_TRUE(Url::parse("https://a.com/" + std::string(1'000'000, 'a')));
    auto encoded = Url::parse("https://a.com/" + std::string(1'000'000, '|'));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->path().size(), 1 + 3'000'000u);
    EXPECT_FALSE(Url::parse("https://a.com/" + std::string(1'000'000, ' ')));
}

TEST(Url, PercentEncodesAndDecodes) {
    EXPECT_EQ(percentEncodeUnreserved("a b&c+d/é~._-"), "a%20b%26c%2Bd%2F%C3%A9~._-");
    EXPECT_EQ(percentEncodeUnreserved("\xFF"), "%EF%BF%BD");  // invalid UTF-8 reads as U+FFFD
    EXPECT_EQ(percentEncodeQueryItem("a b&c=d+e/f?g:h@i"), "a%20b%26c%3Dd%2Be/f?g:h@i");
    EXPECT_EQ(percentDecoded("a%20b%2Bc"), "a b+c");
    EXPECT_EQ(percentDecoded("%C3%A9"), "é");
    EXPECT_FALSE(percentDecoded("%"));
    EXPECT_FALSE(percentDecoded("%2"));
    EXPECT_FALSE(percentDecoded("%zz"));
    EXPECT_FALSE(percentDecoded("%FF"));  // not UTF-8
}

TEST(Url, DecodesForReadingWhatCannotDeceive) {
    struct Case {
        const char* encoded;
        const char* label;
        const char* editable;
    };
    const Case cases[] = {
        {"/K%C3%B6ln", "/Köln", "/Köln"},
        {"/%E4%BE%8B%E3%81%88", "/例え", "/例え"},
        {"/%F0%9F%98%80", "/😀", "/😀"},
        {"/%41%62c", "/Abc", "/Abc"},
        // What would change the address when submitted again stays encoded in editable text.
        {"/a%20b%25c%2Fd%3Fe%23f", "/a b%c/d?e#f", "/a%20b%25c%2Fd%3Fe%23f"},
        {"/a%2fb", "/a/b", "/a%2fb"},
        // Bidi controls and other format characters (Cf).
        {"/%E2%80%AEtxt.exe", "/%E2%80%AEtxt.exe", "/%E2%80%AEtxt.exe"},
        {"/a%E2%80%8Bb", "/a%E2%80%8Bb", "/a%E2%80%8Bb"},                          // zero-width space
        {"/a%C2%ADb", "/a%C2%ADb", "/a%C2%ADb"},                                   // soft hyphen
        {"/%E2%81%A6x%E2%81%A9", "/%E2%81%A6x%E2%81%A9", "/%E2%81%A6x%E2%81%A9"},  // isolates
        // Controls (Cc), line and paragraph separators (Zl, Zp), other invisible characters.
        {"/a%00b%0Ac%7Fd%C2%85", "/a%00b%0Ac%7Fd%C2%85", "/a%00b%0Ac%7Fd%C2%85"},
        {"/a%E2%80%A8b%E2%80%A9c", "/a%E2%80%A8b%E2%80%A9c", "/a%E2%80%A8b%E2%80%A9c"},
        {"/%E3%85%A4%E1%85%9F", "/%E3%85%A4%E1%85%9F", "/%E3%85%A4%E1%85%9F"},  // Hangul fillers
        {"/a%EF%B8%8Fb", "/a%EF%B8%8Fb", "/a%EF%B8%8Fb"},                       // variation selector
        // Bytes that are not UTF-8 stay encoded; the characters around them are decoded.
        {"/%FF%C3%B6", "/%FFö", "/%FFö"},
        {"/%C3", "/%C3", "/%C3"},
        {"/%C0%AF", "/%C0%AF", "/%C0%AF"},           // overlong "/"
        {"/%ED%A0%80", "/%ED%A0%80", "/%ED%A0%80"},  // a surrogate
        {"/%E2%82", "/%E2%82", "/%E2%82"},           // cut short
        // Text that is no escape is left alone.
        {"/100%", "/100%", "/100%"},
        {"/%zz%4", "/%zz%4", "/%zz%4"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecodedForReading(c.encoded, AddressReading::label), c.label) << c.encoded;
        EXPECT_EQ(percentDecodedForReading(c.encoded, AddressReading::editable), c.editable) << c.encoded;
    }
}

TEST(Url, PutsDomainNamesInTheirASCIIForm) {
    EXPECT_EQ(asciiDomainName("example.com"), "example.com");
    EXPECT_EQ(asciiDomainName("Example.COM"), "Example.COM");  // ASCII is left as written
    EXPECT_EQ(asciiDomainName("bücher.de"), "xn--bcher-kva.de");
    EXPECT_EQ(asciiDomainName("faß.de"), "xn--fa-hia.de");
    EXPECT_EQ(asciiDomainName("\xF0\x9F\x98\x80.com"), std::nullopt);
    EXPECT_EQ(asciiDomainName(std::string("b\xFC") + "cher.de"), std::nullopt);
}

}  // namespace
