#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/MainLoop.h"
#include "web/WebKitDataStore.h"

namespace mirl::test {

// Puts a cookie into the store's jar as a page would, and waits until the engine has it: a
// domain with a leading dot is a domain cookie, one without is the host's only.
inline void addCookie(WebsiteDataStore& store, const char* name, const char* domain, bool secure = false) {
    auto* manager = webkit_network_session_get_cookie_manager(static_cast<WebKitDataStore&>(store).session());
    SoupCookie* cookie = soup_cookie_new(name, "v", domain, "/", 3600);
    soup_cookie_set_secure(cookie, secure);
    bool added = false;
    webkit_cookie_manager_add_cookie(
        manager, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            *static_cast<bool*>(data) = true;
        },
        &added);
    soup_cookie_free(cookie);
    ASSERT_TRUE(runMainLoopUntil([&] { return added; }));
}

// Every cookie of the store, read through the port.
inline std::vector<WebsiteCookie> allCookies(WebsiteDataStore& store) {
    std::optional<std::vector<WebsiteCookie>> listed;
    store.fetchCookies([&](std::vector<WebsiteCookie> cookies) { listed = std::move(cookies); });
    EXPECT_TRUE(runMainLoopUntil([&] { return listed.has_value(); }));
    return listed.value_or(std::vector<WebsiteCookie>{});
}

inline std::set<std::string> cookieNames(const std::vector<WebsiteCookie>& cookies) {
    std::set<std::string> names;
    for (const auto& cookie : cookies) names.insert(cookie.name);
    return names;
}

}  // namespace mirl::test
