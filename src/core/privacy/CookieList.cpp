/*
 * Holds a profile's cookies sorted with search texts beside them, and turns a query into rows for
 * a grouped list. The constructor sorts first and then fills the lower-cased arrays, so one index
 * addresses the same cookie in all three vectors. A query pass first collects matching indexes and
 * then groups them under domain headers. The remaining functions build the keys and texts shown
 * around the list.
 */
#include "core/privacy/CookieList.h"

#include <algorithm>

#include "core/base/UnicodeText.h"

namespace mirl {

std::string cookieKey(const WebsiteCookie& cookie) {
    return cookie.domain + "\n" + cookie.path + "\n" + cookie.name;
}

bool cookieOrder(const WebsiteCookie& a, const WebsiteCookie& b) {
    // Domain must come first: the constructor and the grouping in items() both rely on equal
    // domains being adjacent.
    if (a.domain != b.domain) return a.domain < b.domain;
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
}

CookieListSnapshot::CookieListSnapshot(std::vector<WebsiteCookie> cookies) : cookies_(std::move(cookies)) {
    std::stable_sort(cookies_.begin(), cookies_.end(), cookieOrder);
    searchDomains_.reserve(cookies_.size());
    searchNames_.reserve(cookies_.size());
    // Cookies of one domain follow each other: the domain is lowered once per run.
    for (std::size_t i = 0; i < cookies_.size(); ++i) {
        // The comparison is exact, so domains differing only in letter case are separate runs,
        // each lowered on its own.
        if (i > 0 && cookies_[i].domain == cookies_[i - 1].domain)
            searchDomains_.push_back(searchDomains_.back());
        else
            searchDomains_.push_back(lowercased(cookies_[i].domain));
        searchNames_.push_back(lowercased(cookies_[i].name));
    }
}

std::vector<CookieListSnapshot::Item> CookieListSnapshot::items(
    std::string_view query, const std::function<bool()>& cancelled) const {
    const std::string needle = lowercased(query);
    std::vector<std::size_t> kept;
    kept.reserve(cookies_.size());
    for (std::size_t i = 0; i < cookies_.size(); ++i) {
        // Index 0 is included, so a pass cancelled before it starts does no matching.
        if (i % cancellationStride == 0 && cancelled && cancelled()) return {};
        if (needle.empty() || searchDomains_[i].find(needle) != std::string::npos ||
            searchNames_[i].find(needle) != std::string::npos)
            kept.push_back(i);
    }
    std::vector<Item> rows;
    // A guess of one header per four cookies, plus one; with more domains the vector simply grows.
    rows.reserve(kept.size() + kept.size() / 4 + 1);
    for (std::size_t k = 0; k < kept.size();) {
        if (k % cancellationStride == 0 && cancelled && cancelled()) return {};
        const std::string& domain = cookies_[kept[k]].domain;
        // Filtering keeps the sorted order, so the kept cookies of a domain are still consecutive
        // and the header's count is end - k.
        std::size_t end = k;
        while (end < kept.size() && cookies_[kept[end]].domain == domain) ++end;
        rows.push_back(
            Item{"domain\n" + domain, Item::Kind::domain, domain, static_cast<std::int64_t>(end - k), 0});
        // Each row stores the index into cookies_, not into kept, so it is meaningful only with
        // this snapshot.
        for (; k < end; ++k)
            rows.push_back(
                Item{"cookie\n" + cookieKey(cookies_[kept[k]]), Item::Kind::cookie, domain, 0, kept[k]});
    }
    return rows;
}

std::string cookieSummary(std::size_t count, std::string_view profileName) {
    return std::to_string(count) + (count == 1 ? " cookie" : " cookies") + " · " + std::string(profileName);
}

std::string cookieDetail(const WebsiteCookie& cookie) {
    std::string detail = cookie.path;
    if (cookie.secure) detail += " · secure";
    if (cookie.httpOnly) detail += " · HTTP only";
    return detail;
}

std::string cookieDomainIconAddress(std::string_view domain) {
    while (domain.starts_with('.')) domain.remove_prefix(1);
    while (domain.ends_with('.')) domain.remove_suffix(1);
    return "https://" + std::string(domain);
}

std::string cookieDeletionTitle(std::size_t count) { return "delete " + std::to_string(count) + " cookies?"; }

std::string cookieDeletionMessage(std::string_view profileName) {
    return "This can sign you out of websites in " + std::string(profileName) + ". It cannot be undone.";
}

}  // namespace mirl
