#include <gtest/gtest.h>

#include "core/web/RestrictedNavigation.h"

namespace mirl {
namespace {

TEST(RestrictedNavigationTest, TheResultsViewLoadsOnlyTheEnginesHttpsPages) {
    const std::vector<std::string> hosts = {"www.google.com", "html.duckduckgo.com"};
    struct Case {
        std::optional<std::string> address;
        NavigationPolicy policy;
    };
    const Case cases[] = {
        {"https://www.google.com/search?q=x", NavigationPolicy::allow},
        {"https://WWW.Google.com/search?q=x", NavigationPolicy::allow},
        {"https://html.duckduckgo.com/html/?q=x", NavigationPolicy::allow},
        {"http://www.google.com/search?q=x", NavigationPolicy::cancel},
        {"https://user:secret@www.google.com/", NavigationPolicy::cancel},
        {"https://google.com.evil.example/", NavigationPolicy::cancel},
        {"https://duckduckgo.com/?q=x", NavigationPolicy::cancel},
        {"https://127.0.0.1/", NavigationPolicy::cancel},
        {"about:blank", NavigationPolicy::cancel},
        {"javascript:alert(1)", NavigationPolicy::cancel},
        {std::nullopt, NavigationPolicy::cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decidePublicSearchNavigation(c.address, hosts), c.policy) << c.address.value_or("none");
}

}  // namespace
}  // namespace mirl
