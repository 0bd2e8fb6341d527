/*
 * Works out a profile's frequent sites by matching its history against a catalogue of popular
 * sites. Visits are counted by a simplified host, each catalogue entry that is a plain home page
 * is looked up by its own simplified host, and those with enough visits are sorted by count. Both
 * sides go through siteHost, which is what makes their hosts comparable. Nothing is kept between
 * calls: each one reads the profile and the whole history again.
 */
#include "core/extensions/api/TopSitesApi.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/model/Profile.h"
#include "core/network/WebAddress.h"
#include "core/sites/PopularSites.h"

namespace mirl {

namespace {

// The lower-cased host without one leading "www." of a plain http or https address (no user,
// password or port): what the address bar counts a site's visits by.
std::optional<std::string> siteHost(const std::optional<Url>& url) {
    if (!url || !url->scheme() || !url->host() || url->user() || url->password() || url->port())
        return std::nullopt;
    const std::string scheme = asciiLowercased(*url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string host = asciiLowercased(*url->host());
    if (host.starts_with("www.")) host.erase(0, 4);
    if (host.empty()) return std::nullopt;
    return host;
}

// A catalogue address that counts as a site's home page: a bare https web address.
std::optional<std::string> homePageHost(const std::string& address, const TopLevelDomains& domains) {
    auto url = Url::parse(address);
    if (!url || !isValidWebAddress(url, domains) || asciiLowercased(url->scheme().value_or("")) != "https" ||
        url->hasUserInfo() || url->port() || !(url->path().empty() || url->path() == "/") || url->query() ||
        url->fragment())
        return std::nullopt;
    return siteHost(url);
}

class TopSitesApi final : public ExtensionApiNamespace {
public:
    TopSitesApi(ExtensionProfileAccess profile, std::function<const std::vector<PopularSite>&()> catalogue,
                const TopLevelDomains& domains)
        : profile_(std::move(profile)), catalogue_(std::move(catalogue)), domains_(domains) {}

    std::string_view name() const override { return "topSites"; }
    std::string_view permission() const override { return "topSites"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        if (request.call.api != "topSites.get")
            return reply(ExtensionApiAnswer::reject(unsupportedCall(request.call.api)));
        JsonValue sites = JsonValue::array();
        // A profile that's gone has visited nothing.
        if (const Profile* stored = profile_.read())
            for (const auto& site : frequentSites(stored->history, catalogue_(), domains_))
                sites.push_back(JsonValue::object({{"url", site.address}, {"title", site.title}}));
        reply(ExtensionApiAnswer::resolve(std::move(sites)));
    }

private:
    ExtensionProfileAccess profile_;
    std::function<const std::vector<PopularSite>&()> catalogue_;
    // Held by reference, so the domains must outlive this object.
    const TopLevelDomains& domains_;
};

}  // namespace

// With the catalogue in the order b, a, c, d and visits of 3, 5, 3 and 2, the result is a, b, c: d
// falls short of the threshold, and b stays ahead of c.
std::vector<PopularSite> frequentSites(const std::vector<Visit>& history,
                                       const std::vector<PopularSite>& catalogue,
                                       const TopLevelDomains& domains) {
    // Visits over http and https share one count, though only https catalogue entries are matched
    // against it.
    std::map<std::string, std::int64_t> visits;
    for (const auto& visit : history)
        if (auto host = siteHost(Url::parse(visit.address))) visits[*host] += 1;
    // Points into the catalogue to avoid copying entries that are only being sorted; the catalogue
    // must stay unchanged until the copies are made below.
    std::vector<std::pair<std::int64_t, const PopularSite*>> counted;
    for (const auto& site : catalogue) {
        auto host = homePageHost(site.address, domains);
        if (!host) continue;
        auto found = visits.find(*host);
        if (found == visits.end() || found->second < frequentSiteVisits) continue;
        counted.emplace_back(found->second, &site);
    }
    // Has to be the stable sort: std::sort could swap sites with equal counts.
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PopularSite> sites;
    for (const auto& [count, site] : counted) sites.push_back(*site);
    return sites;
}

std::unique_ptr<ExtensionApiNamespace> makeTopSitesApi(
    ExtensionProfileAccess profile, std::function<const std::vector<PopularSite>&()> catalogue,
    const TopLevelDomains& domains) {
    return std::make_unique<TopSitesApi>(std::move(profile), std::move(catalogue), domains);
}

}  // namespace mirl
