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

TEST(Url, RefusesTextOutsideTheSyntax) {
    for (const char* text : {"http://exa mple.com/", "https://example.com/a b", "http://example.com/%zz",
                             "http://example.com/%4", "http://[::1/", "http://[zz]/", "http://host:80a/",
                             "https://bücher.de/", "http://a\"b/", "http://a/{x}", ":nothing", "1http://x/",
                             "http://example.com/\\path", "http://host:99999999999/"})
        EXPECT_FALSE(Url::parse(text)) << text;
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

TEST(Url, RefusesWhatTheGrammarRefuses) {
    const std::string refused[] = {
        "http://a b.com",          // space
        "https://a.com/%zz",       // malformed escape
        "https://a.com/%4",        // truncated escape
        "https://ex\xC3\xA9.com",  // not ASCII
        "https://a.com:99999",     // no such port
        "https://a.com:80a",      "http://[::1",
        "https://a.com/\x01",     std::string("https://a.com/\0x", 17),
        "1http://a.com",          "https://a.com/a\tb",
    };
    for (const auto& text : refused) EXPECT_FALSE(Url::parse(text)) << text;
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
        {"https://a.com/s?q=", 18, "a b", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
        {"https://a.com/s?q=", 18, "%2", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
        {"https://a.com/", 99, "x", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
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

}  // namespace
