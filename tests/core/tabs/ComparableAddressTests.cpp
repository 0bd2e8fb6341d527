/*
 * Checks when a pinned address, given as raw text, names the same page as a parsed URL. Letter
 * case in scheme and host, a default port and an empty path make no difference, while user info,
 * path, query and fragment do.
 */
#include <gtest/gtest.h>

#include "core/base/UrlValue.h"
#include "core/tabs/ComparableAddress.h"

using namespace mirl;

TEST(ComparableAddress, NamesAPageWhateverTheCaseOfSchemeAndHostAndTheDefaultPort) {
    struct Case {
        const char* pinned;
        const char* url;
        bool samePage;
    };
    const Case cases[] = {
        {"HTTPS://Example.COM:443", "https://example.com/", true},
        {"https://example.com", "https://example.com/", true},
        {"http://example.com:80/a", "http://example.com/a", true},
        // 443 is the default of https only, 80 of everything else.
        {"http://example.com:443/a", "http://example.com/a", false},
        {"https://example.com:80/a", "https://example.com/a", false},
        {"https://example.com:8443/a", "https://example.com:8443/a", true},
        // The path's case, the query and the fragment tell pages apart.
        {"https://example.com/A", "https://example.com/a", false},
        {"https://example.com/a?x=1", "https://example.com/a", false},
        {"https://example.com/a#top", "https://example.com/a", false},
        {"https://ann@example.com/a", "https://example.com/a", false},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        // The pinned text goes in unparsed, so each row also covers its reading.
        EXPECT_EQ(isOnPinnedPage(std::string(c.pinned), *url), c.samePage) << c.pinned << " / " << c.url;
    }
}

TEST(ComparableAddress, AMissingOrUnreadablePinnedAddressIsNeverThePage) {
    auto url = Url::parse("https://example.com/");
    ASSERT_TRUE(url);
    EXPECT_FALSE(isOnPinnedPage(std::nullopt, *url));
    EXPECT_FALSE(isOnPinnedPage(std::string(""), *url));
    // The space in the host and the port above 65535 make this unreadable, which counts as no
    // match and not as an error.
    EXPECT_FALSE(isOnPinnedPage(std::string("http://exa mple.com:99999/"), *url));
    // The comparable form lowercases scheme and host, drops the default port and turns the empty
    // path into a slash.
    EXPECT_EQ(comparableAddress(*Url::parse("HTTPS://Example.COM:443")), "https://example.com/");
}
