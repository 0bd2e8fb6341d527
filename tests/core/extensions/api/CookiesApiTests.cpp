/*
 * Runs cookies calls against a fake jar that holds its work until told to release it. That makes
 * two things visible: an answer waits for the jar, and a refused call leaves nothing held there.
 * Tests that expect an answer from the jar therefore go in the order call, releaseAll, latest.
 */
#include <gtest/gtest.h>

#include "ApiCalls.h"
#include "core/extensions/api/CookiesApi.h"
#include "support/FakeWebsiteDataStores.h"

namespace mirl {
namespace {

using namespace test;

struct Cookies {
    Cookies() {
        calls.record.permissions = {"cookies"};
        // The grant covers a.example alone, which is what makes b.example a refused site below.
        calls.record.hosts = {"*://a.example/*"};
        // While this is set a request stays in the jar's `held` list, so a call that reaches the
        // jar gives "no answer" at first.
        jar->holding = true;
    }

    std::shared_ptr<FakeWebsiteDataStore> jar = std::make_shared<FakeWebsiteDataStore>(Uuid::make());
    // The second function gives the tab ids that getAllCookieStores reports as the store's tabIds.
    ApiCalls calls{makeCookiesApi({[this] { return jar; }, [] { return std::vector<std::int64_t>{4, 9}; }})};
};

TEST(CookiesApi, ACookieSetIsAnsweredAsTheJarThenHoldsIt) {
    Cookies cookies;
    auto& calls = cookies.calls;
    EXPECT_EQ(calls.call("cookies.set", R"([{"url": "https://a.example/", "name": "n", "value": "v"}])"),
              "no answer");
    cookies.jar->releaseAll();
    auto set = parseJson(calls.latest());
    EXPECT_EQ(set["name"].asString(), "n");
    EXPECT_EQ(set["value"].asString(), "v");
    EXPECT_EQ(set["domain"].asString(), "a.example");
    ASSERT_EQ(cookies.jar->cookies.size(), 1u);
    // The direct result is dropped because the jar still holds the request; the answer is read
    // through `latest` after the release.
    calls.call("cookies.getAll", R"([{"domain": "a.example"}])");
    cookies.jar->releaseAll();
    EXPECT_EQ(parseJson(calls.latest()).size(), 1u);
    calls.call("cookies.remove", R"([{"url": "https://a.example/", "name": "n"}])");
    cookies.jar->releaseAll();
    EXPECT_EQ(parseJson(calls.latest())["name"].asString(), "n");
    EXPECT_TRUE(cookies.jar->cookies.empty());
    // No release is needed here: listing the stores is answered without waiting for the jar.
    auto stores = parseJson(calls.call("cookies.getAllCookieStores", "[]"));
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(writeJson(stores[0]["tabIds"]), "[4,9]");
}

TEST(CookiesApi, SitesBeyondTheGrantsAndCallersWithoutThePermissionAreRefusedBeforeTheJar) {
    Cookies cookies;
    auto& calls = cookies.calls;
    auto refused = calls.call("cookies.set", R"([{"url": "https://b.example/", "name": "n", "value": "v"}])");
    // `rfind` with position 0 tests for a prefix, so the refusal's wording is left open.
    EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
    // Nothing held means the refusal came before the jar was asked.
    EXPECT_TRUE(cookies.jar->held.empty());
    EXPECT_EQ(calls.fromContentScript("cookies.getAll", "[{}]"),
              "error: unsupported extension API: cookies.getAll");
    calls.record.permissions = {};
    EXPECT_EQ(calls.call("cookies.getAll", "[{}]"), "error: The extension has no “cookies” permission.");
    EXPECT_TRUE(cookies.jar->held.empty());
}

}  // namespace
}  // namespace mirl
