#include <gtest/gtest.h>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionPageAccess.h"

namespace mirl {
namespace {

TEST(ExtensionPageAccess, NamesTheExtensionOfAnAddressTheBrowserLoads) {
    struct Case {
        const char* address;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"webkit-extension://abcdef/page.html", "abcdef"},
        {"webkit-extension://ABCdef/dashboard.html#settings", "abcdef"},
        {"WEBKIT-EXTENSION://abc?x", "abc"},
        {"webkit-extension://abc", "abc"},
        {"webkit-extension:///page.html", std::nullopt},
        {"webkit-extension://", std::nullopt},
        {"https://abc/page.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extensionOfAddress(c.address), c.key) << c.address;
}

TEST(ExtensionPageAccess, AViewStaysTheExtensionsOnlyOnItsPages) {
    struct Case {
        std::optional<std::string> openedFor;
        const char* committed;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"abc", "webkit-extension://abc/other.html", "abc"},
        {"abc", "webkit-extension://ABC/page.html?x", "abc"},
        {"abc", "https://evil.test/", std::nullopt},
        {"abc", "webkit-extension://xyz/page.html", std::nullopt},
        {"abc", "about:blank", std::nullopt},
        {std::nullopt, "webkit-extension://abc/page.html", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionKeptAfterCommit(c.openedFor, c.committed), c.kept) << c.committed;
}

TEST(ExtensionPageAccess, GivesEveryFileToTheViewsTheBrowserOpenedForTheExtension) {
    auto manifest = parseJson(R"({"manifest_version": 3, "web_accessible_resources": [
        {"resources": ["shared/*"], "matches": ["https://site.test/*"]}]})");
    using A = ExtensionFileAccess;
    struct Case {
        const char* name;
        std::optional<std::string> openedFor;
        const char* pageURL;
        const char* path;
        A access;
    };
    const Case cases[] = {
        // A tab or window the extension opened, its options page, a restored page.
        {"own tab", "abc", "webkit-extension://abc/dashboard.html", "dashboard.html", A::every},
        {"own tab, another file", "abc", "webkit-extension://abc/dashboard.html", "js/main.js", A::every},
        {"own tab, upper-case key", "abc", "webkit-extension://ABC/page.html", "page.html", A::every},
        // A web page navigating to the extension's address was not opened by the browser for it.
        {"web page navigating there", std::nullopt, "webkit-extension://abc/dashboard.html", "dashboard.html",
         A::refused},
        {"web page", std::nullopt, "https://site.test/", "dashboard.html", A::refused},
        {"web page, shared file", std::nullopt, "https://site.test/", "shared/logo.png", A::shared},
        {"other site, shared file", std::nullopt, "https://other.test/", "shared/logo.png", A::refused},
        // The view went on to a website: it is no longer the extension's.
        {"own view showing a website", "abc", "https://site.test/", "dashboard.html", A::refused},
        {"own view of another extension", "xyz", "webkit-extension://xyz/page.html", "dashboard.html",
         A::refused},
        {"own view of another extension asking this one's page", "xyz", "webkit-extension://abc/page.html",
         "page.html", A::refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionFileAccess(manifest, "abc", c.path, c.openedFor, c.pageURL), c.access) << c.name;
}

}  // namespace
}  // namespace mirl
