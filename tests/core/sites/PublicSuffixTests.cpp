#include <gtest/gtest.h>

#include "core/sites/PublicSuffix.h"

using namespace mirl;

TEST(PublicSuffix, RegistrableDomainsWithThePublishedList) {
    struct Case {
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"shop.example.co.uk", "example.co.uk"},
        {"Shop.Example.COM", "example.com"},
        {"localhost", "localhost"},
        {"", ""},
        {"::1", "::1"},
        {"192.168.1.10", "192.168.1.10"},
        {"10.0.0.1.example.com", "example.com"},
        {"co.uk", "co.uk"},
        {"CO.UK", "co.uk"},
        // The answer is always the end of the host: a fully qualified name keeps its final dot,
        // and a name with an empty label has no registrable domain at all.
        {"example.com.", "example.com."},
        {"shop.Example.co.uk.", "example.co.uk."},
        {"localhost.", "localhost."},
        {"x.attacker..com", ""},
        {"a..example.com", ""},
        {".example.com", ""},
        {"example.com..", ""},
        {".", ""},
        // "*.ck" with "!www.ck": the excepted name stands with its top-level domain, any other
        // second-level name is a public suffix.
        {"a.b.www.ck", "www.ck"},
        {"a.b.other.ck", "b.other.ck"},
        {"user.github.io", "user.github.io"},
        {"a.user.github.io", "user.github.io"},
        // Unicode rules are matched in both forms: "公司.cn" and its ASCII form.
        {"shop.example.公司.cn", "example.公司.cn"},
        {"shop.example.xn--55qx5d.cn", "example.xn--55qx5d.cn"},
    };
    const auto& rules = publicSuffixRules();
    for (const auto& c : cases) EXPECT_EQ(registrableDomain(c.host, rules), c.expected) << c.host;
}

TEST(PublicSuffix, NumbersOnlyAndSignedLabelsCountAsAddresses) {
    PublicSuffixRules none;
    EXPECT_EQ(registrableDomain("1.2.3.4", none), "1.2.3.4");
    EXPECT_EQ(registrableDomain("+1.-2", none), "+1.-2");
    // A label beyond the 64-bit range is not a number, so the host is a name.
    EXPECT_EQ(registrableDomain("1.99999999999999999999", none), "1.99999999999999999999");
    EXPECT_EQ(registrableDomain("a.1.2", none), "1.2");
    EXPECT_EQ(registrableDomain("a.b.c", none), "b.c");
}

TEST(PublicSuffix, FallbackRulesAndLineEnds) {
    auto fallback = loadPublicSuffixRules("com\norg\nnet\nco.uk\ncom.au\nco.jp\ngithub.io");
    EXPECT_EQ(registrableDomain("foo.bar.co.jp", fallback), "bar.co.jp");
    EXPECT_EQ(registrableDomain("foo.example.de", fallback), "example.de");

    // Carriage returns, comments, blank lines and padding do not reach the rules.
    auto rules = loadPublicSuffixRules("// ===BEGIN ICANN DOMAINS===\r\n\r\n  co.uk\t\r\n*.ck\r\n!www.ck\r\n");
    EXPECT_EQ(rules, (PublicSuffixRules{"co.uk", "*.ck", "!www.ck"}));
    EXPECT_EQ(registrableDomain("a.example.co.uk", rules), "example.co.uk");
}

TEST(PublicSuffix, UnicodeRulesAreAlsoKeptInASCII) {
    auto rules = loadPublicSuffixRules("公司.cn\n!www.ürl.test\n*.bücher.test\n");
    EXPECT_TRUE(rules.contains("公司.cn"));
    EXPECT_TRUE(rules.contains("xn--55qx5d.cn"));
    EXPECT_TRUE(rules.contains("!www.xn--rl-wka.test"));
    EXPECT_TRUE(rules.contains("*.xn--bcher-kva.test"));
}
