/*
 * Checks three steps that need no network: which declared icon links a page may have fetched, how
 * an image carried in a data address becomes bytes, and which fixed icon addresses go with a
 * domain. The tests share no state; the first two run through tables of an input and its expected
 * result.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/sites/FaviconDiscovery.h"
#include "SiteFixtures.h"

namespace mirl {
namespace {

using test::url;

TEST(FaviconDiscovery, DeclaredLinksMayBeFetchedOnlyWhenSafe) {
    // The prefix is 22 characters long, so the address has exactly 128,000 and is still allowed.
    // The case that adds one more "A" has 128,001 and is refused.
    std::string data128k = "data:image/png;base64," + std::string(128'000 - 22, 'A');
    struct Case {
        std::string candidate;
        const char* page;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.test/i.png", "https://site.test/", true},
        {"HTTPS://cdn.test/i.png", "https://site.test/", true},
        {"https://user@cdn.test/i.png", "https://site.test/", false},
        {"https://:secret@cdn.test/i.png", "https://site.test/", false},
        {"https:/no-host.png", "https://site.test/", false},
        {"http://site.test/i.png", "http://site.test/", false},  // never plain http to a public host
        {"http://localhost:8080/i.png", "http://localhost:8080/p", true},
        {"http://LOCALHOST:8080/i.png", "http://localhost:8080/p", true},
        {"http://localhost:8081/i.png", "http://localhost:8080/p", false},  // another port
        {"http://127.0.0.1:8080/i.png", "http://localhost:8080/p", false},  // another local host
        {"http://localhost:8080/i.png", "https://localhost:8080/p", false},
        {data128k, "https://site.test/", true},
        {data128k + "A", "https://site.test/", false},
        {"ftp://cdn.test/i.png", "https://site.test/", false},
        {"/relative.png", "https://site.test/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedIconURL(url(c.candidate), url(c.page)), c.allowed) << c.candidate.substr(0, 40);
}

TEST(FaviconDiscovery, ReadsImageDataAddresses) {
    struct Case {
        const char* address;
        std::optional<std::string> bytes;
    };
    // The media type and the base64 mark match in upper case too. "aGVsbG8=" is eight characters
    // for the five bytes of "hello"; without its "=" it has seven, no multiple of four, and is
    // refused.
    const Case cases[] = {
        {"data:image/png;base64,aGVsbG8=", "hello"},
        {"data:IMAGE/PNG;BASE64,aGVsbG8=", "hello"},
        {"data:image/svg+xml,%3Csvg%3E", "<svg>"},
        {"data:image/png;base64,aGVsbG8", std::nullopt},  // not padded
        {"data:image/png;base64,a%47Vsb=", std::nullopt},
        {"data:text/html;base64,aGVsbG8=", std::nullopt},
        {"data:image/png", std::nullopt},
        {"data:image/svg+xml,%FF", std::nullopt},  // not UTF-8 once decoded
    };
    for (const auto& c : cases) EXPECT_EQ(iconData(url(c.address)), c.bytes) << c.address;
}

TEST(FaviconDiscovery, FixedAddressesFollowTheRegistrableDomain) {
    EXPECT_EQ(fixedIconURLs("reddit.com").size(), 1u);
    auto chatGPT = fixedIconURLs("openai.com");
    // Stops the test when the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(chatGPT.size(), 2u);
    EXPECT_EQ(chatGPT[0].path(), "/favicon.ico");
    EXPECT_EQ(fixedIconURLs("chatgpt.com"), chatGPT);
    EXPECT_TRUE(fixedIconURLs("example.com").empty());
    EXPECT_TRUE(fixedIconURLs("").empty());
}

}  // namespace
}  // namespace mirl
