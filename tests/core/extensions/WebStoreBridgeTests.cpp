/*
 * Checks which pages count as the web store's, which listing a message from such a page may speak
 * for, and what script text goes back to the page. The address and message tests run tables of
 * cases and print the address or the case's description on failure, so the row that broke can be
 * told. The setting test covers where the store's origin comes from, the value the other checks
 * take as an argument.
 */
#include <gtest/gtest.h>

#include "core/extensions/WebStoreBridge.h"
#include "support/MemoryUserDefaults.h"

namespace mirl {
namespace {

// Thirty-two letters from a to p, the form of a Chrome extension id. It serves both as the end of
// the page's path and as the id a message names, so the two agree unless a case changes one.
const std::string listing = "abcdefghijklmnopabcdefghijklmnop";

// The store is its own site: https, its host, and its port (none meaning 443).
TEST(WebStoreBridge, KnowsTheStoresPages) {
    struct Case {
        const char* address;
        const char* origin;
        bool store;
    };
    // The rows part an origin comparison from a text search: a host that merely begins with the
    // store's name fails, and so does the store's name inside another site's path. With the origin
    // set to port 8443, an address without a port means 443 and no longer matches.
    const Case cases[] = {
        {"https://chromewebstore.google.com/detail/x/abc", defaultWebStoreOrigin, true},
        {"https://chromewebstore.google.com:443/detail/x", defaultWebStoreOrigin, true},
        {"https://CHROMEWEBSTORE.google.com/", defaultWebStoreOrigin, true},
        {"https://chromewebstore.google.com:8443/detail/x", defaultWebStoreOrigin, false},
        {"http://chromewebstore.google.com/detail/x", defaultWebStoreOrigin, false},
        {"https://chromewebstore.google.com.example/detail/x", defaultWebStoreOrigin, false},
        {"https://evil.example/chromewebstore.google.com/", defaultWebStoreOrigin, false},
        {"not an address", defaultWebStoreOrigin, false},
        {"https://127.0.0.1:8443/detail/x", "https://127.0.0.1:8443", true},
        {"https://127.0.0.1/detail/x", "https://127.0.0.1:8443", false},
        {"https://127.0.0.1:9443/detail/x", "https://127.0.0.1:8443", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWebStorePage(c.address, c.origin), c.store) << c.address;
}

// The setting names the store when it is an https origin.
TEST(WebStoreBridge, TakesTheStoreFromTheSetting) {
    test::MemoryUserDefaults defaults;
    // No defaults at all and defaults without the key both give the built-in store.
    EXPECT_EQ(webStoreOrigin(nullptr), defaultWebStoreOrigin);
    EXPECT_EQ(webStoreOrigin(&defaults), defaultWebStoreOrigin);
    defaults.setString(webStoreOriginKey, "https://127.0.0.1:8443");
    EXPECT_EQ(webStoreOrigin(&defaults), "https://127.0.0.1:8443");
    // An http origin is passed over as if nothing were stored: the answer is the built-in store,
    // not the https origin set before.
    defaults.setString(webStoreOriginKey, "http://127.0.0.1:8080");
    EXPECT_EQ(webStoreOrigin(&defaults), defaultWebStoreOrigin);
}

// Only the store page a tab shows speaks for its listing, from its main frame.
TEST(WebStoreBridge, TakesMessagesOnlyFromTheListingTheTabShows) {
    const std::string page = "https://chromewebstore.google.com/detail/name/" + listing;
    const std::string store = "https://chromewebstore.google.com";
    struct Case {
        const char* what;
        WebStoreMessage message;
        std::optional<std::string> listing;
    };
    // An absent id and an empty one differ: std::nullopt takes the listing from the page's
    // address, while an empty string is a name that doesn't match it. The other id, 32 times the
    // letter a, has the right form, so only its value can refuse it. "null" is how browsers write
    // an opaque origin.
    const Case cases[] = {
        {"the listing named", {"install", listing, true, store, page}, listing},
        {"no listing named", {"state", std::nullopt, true, store, page}, listing},
        {"the store on port 443", {"state", listing, true, store + ":443", page}, listing},
        {"another listing named", {"install", std::string(32, 'a'), true, store, page}, std::nullopt},
        {"the empty listing named", {"state", std::string(), true, store, page}, std::nullopt},
        {"a frame", {"install", listing, false, store, page}, std::nullopt},
        {"a frame of another site", {"install", listing, true, "https://evil.example", page}, std::nullopt},
        {"the store on another port", {"install", listing, true, store + ":8443", page}, std::nullopt},
        {"an opaque frame", {"install", listing, true, "null", page}, std::nullopt},
        {"a page of another site",
         {"install", listing, true, store, "https://evil.example/detail/name/" + listing},
         std::nullopt},
        {"a page without a listing",
         {"state", std::nullopt, true, store, "https://chromewebstore.google.com/"},
         std::nullopt},
        {"an http page",
         {"install", listing, true, store, "http://chromewebstore.google.com/detail/x/" + listing},
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webStoreListing(c.message, defaultWebStoreOrigin), c.listing) << c.what;
}

TEST(WebStoreBridge, TellsThePageTheState) {
    // The `?.` makes the script do nothing on a page that hasn't defined the function.
    EXPECT_EQ(webStoreStateScript(listing, true, false),
              "globalThis.mirlStoreState?.({\"id\":\"" + listing + "\",\"installed\":true,\"busy\":false})");
    auto script = webStorePageScript("https://127.0.0.1:8443");
    ASSERT_TRUE(script);
    // The script ends by calling a function with the origin as a quoted string. Its slashes are
    // written as `\/`, which JavaScript reads as plain slashes.
    EXPECT_TRUE(script->ends_with(")(\"https:\\/\\/127.0.0.1:8443\");\n"))
        << script->substr(script->size() - 60);
}

}  // namespace
}  // namespace mirl
