#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/WebsiteDataStore.h"

namespace mirl {

// The identity of a cookie in the manager: domain, LF, path, LF, name, as stored.
std::string cookieKey(const WebsiteCookie& cookie);
// Domain, then name, then path, each in plain code-point order (a leading dot first, upper case
// before lower case).
bool cookieOrder(const WebsiteCookie& a, const WebsiteCookie& b);

// A profile's cookies in the cookie order, with the texts a search compares, made once.
class CookieListSnapshot {
public:
    // One row of the list: a domain header with the number of listed cookies under it, or a
    // cookie (an index into `cookies()`).
    struct Item {
        enum class Kind { domain, cookie };
        // "domain" LF domain, or "cookie" LF the cookie key.
        std::string id;
        Kind kind = Kind::cookie;
        std::string domain;
        std::int64_t count = 0;
        std::size_t cookie = 0;

        bool operator==(const Item&) const = default;
    };

    static constexpr std::size_t cancellationStride = 256;

    CookieListSnapshot() = default;
    // Sorts the cookies (stable: equal ones keep the store's order).
    explicit CookieListSnapshot(std::vector<WebsiteCookie> cookies);

    const std::vector<WebsiteCookie>& cookies() const { return cookies_; }

    // The rows for a query: the cookies whose domain or name holds it case-insensitively (the
    // query exactly as typed, blanks and all; an empty query keeps every cookie), each domain
    // under one header counting its listed cookies. `cancelled` is asked every 256 cookies;
    // a cancelled pass returns no rows.
    std::vector<Item> items(std::string_view query, const std::function<bool()>& cancelled = {}) const;

private:
    std::vector<WebsiteCookie> cookies_;
    // The lower-cased domain and name of each cookie, for the search.
    std::vector<std::string> searchDomains_;
    std::vector<std::string> searchNames_;
};

// The summary above the list: the count, "cookie" or "cookies", " · ", the profile's name.
std::string cookieSummary(std::size_t count, std::string_view profileName);
// The second line of a cookie row: its path, then " · secure" and " · HTTP only".
std::string cookieDetail(const WebsiteCookie& cookie);
// The address whose icon a domain header shows: "https://" and the domain without its dots.
std::string cookieDomainIconAddress(std::string_view domain);
// The confirmation of a deletion, always with the plural word.
std::string cookieDeletionTitle(std::size_t count);
std::string cookieDeletionMessage(std::string_view profileName);

}  // namespace mirl
