#include <gtest/gtest.h>

#include "core/base/UrlValue.h"
#include "core/network/TopLevelDomains.h"
#include "core/network/WebAddress.h"

namespace mirl {
namespace {

// The built-in list of top-level domains.
const TopLevelDomains& builtInDomains() {
    static const TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    return domains;
}

TEST(IsLocalNetworkHost, KnowsLocalNamesAndPrivateRanges) {
    struct Case {
        std::optional<std::string_view> host;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, false},   {"localhost", true},
        {"LOCALHOST", true},     {"app.localhost", true},
        {"printer.local", true}, {"router.local.", true},
        {".local", false},       {"local", false},
        {"notlocalhost", false}, {"::1", true},
        {"[::1]", true},         {"0.0.0.0", true},
        {"10.1.2.3", true},      {"127.0.0.1", true},
        {"172.16.0.1", true},    {"172.31.255.255", true},
        {"172.32.0.1", false},   {"172.15.0.1", false},
        {"192.168.0.1", true},   {"192.169.0.1", false},
        {"10.0.0.256", false},   {"10..0.1", false},
        {"10.0.0", false},       {"10.0.0.1.5", false},
        {"+10.0.0.1", true},  // the integer parse accepts a sign
        {"10.0.0.-1", false},    {"169.254.0.1", false},
        {"100.64.0.1", false},   {"8.8.8.8", false},
        {"[fe80::1]", false},    {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLocalNetworkHost(c.host), c.expected) << c.host.value_or("(none)");
}

TEST(HasScheme, ComparesSchemesInAnyLetterCase) {
    struct Case {
        const char* address;
        const char* scheme;
        bool expected;
    };
    const Case cases[] = {
        {"https://example.com/", "https", true}, {"HTTPS://EXAMPLE.COM/", "https", true},
        {"hTtP://example.com/", "http", true},   {"https://example.com/", "http", false},
        {"http://example.com/", "https", false}, {"httpx://example.com/", "http", false},
        {"/relative/path", "https", false},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(hasScheme(*url, c.scheme), c.expected) << c.address << " " << c.scheme;
    }
}

TEST(IsValidWebAddress, AcceptsWellFormedHostsWithAKnownTopLevelDomain) {
    std::string label63(63, 'a');
    std::string label64(64, 'a');
    // 63 + 1 + 63 + 1 + 63 + 1 + 57 + 4 = 253 bytes with ".com".
    std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(57, 'a') + ".com";
    std::string host254 = "a" + host253;
    ASSERT_EQ(host253.size(), 253u);
    struct Case {
        std::string url;
        bool expected;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://EXAMPLE.COM/path", true},
        {"https://example.com.", true},
        {"https://example.com..", false},
        {"https://" + label63 + ".com", true},
        {"https://" + label64 + ".com", false},
        {"https://" + host253, true},
        {"https://" + host254, false},
        {"https://-example.com", false},
        {"https://example-.com", false},
        {"https://ex-ample.com", true},
        {"https://a..com", false},
        {"https://com", false},
        {"https://example.notatld", false},
        {"https://user@example.com", false},
        {"https://:pw@example.com", false},
        {"ftp://example.com", false},
        {"https:example.com", false},
        {"https://exa%6Dple.com", false},
        {"https://8.8.8.8", true},
        {"https://[2001:db8::1]", true},
        {"https://999.1.1.1", false},
        {"https://localhost", true},
        {"https://192.168.0.1:8443", true},
        {"https://xn--80ak6aa92e.xn--p1ai", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidWebAddress(Url::parse(c.url), builtInDomains()), c.expected) << c.url;
    EXPECT_FALSE(isValidWebAddress(std::nullopt, builtInDomains()));
}

TEST(ContainsNonLabelCharacter, AllowsLowerCaseLettersDigitsAndHyphens) {
    EXPECT_FALSE(containsNonLabelCharacter(""));
    EXPECT_FALSE(containsNonLabelCharacter("abc-123"));
    for (const char* text : {"Abc", "a_b", "a.b", "é", "a b", "a%"})
        EXPECT_TRUE(containsNonLabelCharacter(text)) << text;
}

}  // namespace
}  // namespace mirl
