#include <gtest/gtest.h>

#include "core/model/Url.h"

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
