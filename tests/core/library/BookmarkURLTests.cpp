#include <gtest/gtest.h>

#include "core/base/UrlValue.h"
#include "core/library/BookmarkURL.h"

using namespace mirl;

TEST(BookmarkURL, NormalisesWhatItAccepts) {
    struct Case {
        const char* typed;
        const char* normalised;
    };
    const Case cases[] = {
        {"example.com", "https://example.com/"},
        {"  example.com \n", "https://example.com/"},
        {"example.com/path?q=1", "https://example.com/path?q=1"},
        {"example.com/a#part", "https://example.com/a#part"},
        {"HTTP://Example.COM:80", "http://example.com/"},
        {"https://Example.com:443/a", "https://example.com/a"},
        {"https://example.com:80/", "https://example.com:80/"},
        {"http://example.com:443", "http://example.com:443/"},
        {"https://example.com:8443/x", "https://example.com:8443/x"},
        // Path, query and fragment keep their letter case.
        {"https://example.com/Path?Q=A#F", "https://example.com/Path?Q=A#F"},
        // A local host needs no dot, and still gets https.
        {"localhost:3000", "https://localhost:3000/"},
        {"printer.local", "https://printer.local/"},
        {"192.168.1.4", "https://192.168.1.4/"},
        {"http://intranet", "http://intranet/"},
        {"https://[::1]:8080/", "https://[::1]:8080/"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/"},
        {"https://example.com:65535", "https://example.com:65535/"},
    };
    for (const auto& c : cases) {
        auto url = normalizedBookmarkURL(c.typed);
        ASSERT_TRUE(url) << c.typed;
        EXPECT_EQ(url->absoluteString(), c.normalised) << c.typed;
    }
}

TEST(BookmarkURL, RefusesWhatIsNoWebAddress) {
    const char* refused[] = {
        "",
        "   \n",
        "intranet",
        "exa mple.com",
        "example.com/a b",
        "example.com/\tpath",
        "example.com/\npath",
        "example.com/\u2028path",
        "example.com/\u00A0path",
        "ftp://example.com/file",
        "mirl://history",
        "file:///etc/passwd",
        "javascript://example.com/%0Aalert(1)",
        "https://example.com:0/",
        "https://example.com:65536/",
        "https://user@example.com/",
        "https://user:secret@example.com/",
        "user:secret@example.com",
        "https:///path",
        "https://",
        "://example.com",
    };
    for (const char* typed : refused) EXPECT_FALSE(normalizedBookmarkURL(typed)) << typed;
}

TEST(BookmarkURL, ComparesNormalisedAddresses) {
    EXPECT_TRUE(sameBookmarkAddress("example.com", "https://EXAMPLE.com:443/"));
    EXPECT_TRUE(sameBookmarkAddress("http://example.com", "HTTP://example.com:80/"));
    EXPECT_FALSE(sameBookmarkAddress("http://example.com", "https://example.com"));
    EXPECT_FALSE(sameBookmarkAddress("example.com/a", "example.com/A"));
    // An address that does not normalise equals nothing, not even itself.
    EXPECT_FALSE(sameBookmarkAddress("intranet", "intranet"));
}
