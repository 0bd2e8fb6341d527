/*
 * Runs histories through frequentSites and then through topSites.get, to fix which catalogue
 * entries count as frequent and what an extension is told about them. The two helpers turn address
 * and count pairs into visits, and results back into addresses, so the ranking test is a plain
 * table. The second test puts the same kind of history in a profile behind an ExtensionApiTable
 * and asks with and without the permission.
 */
#include <gtest/gtest.h>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/TopSitesApi.h"
#include "core/model/InstalledExtension.h"
#include "core/model/Profile.h"
#include "core/network/TopLevelDomains.h"
#include "core/sites/PopularSites.h"

namespace mirl {
namespace {

std::vector<Visit> visits(const std::vector<std::pair<std::string, int>>& pages) {
    std::vector<Visit> out;
    for (const auto& [address, count] : pages)
        for (int i = 0; i < count; ++i) {
            Visit visit;
            visit.address = address;
            out.push_back(visit);
        }
    return out;
}

// The order is kept, so comparing with the expected list checks the ranking as well as the choice
// of sites.
std::vector<std::string> addresses(const std::vector<PopularSite>& sites) {
    std::vector<std::string> out;
    for (const auto& site : sites) out.push_back(site.address);
    return out;
}

// The frequent sites are the catalogue's home pages visited on their host at least three times
// (any page, http or https, with or without "www."), the most visited first.
TEST(TopSites, TheCataloguesHomePagesVisitedOftenMostVisitedFirst) {
    // The loader ignores its completion, so no fetched list of domains ever arrives during the
    // test.
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    // The order matters: Alpha stands before Gamma, which settles their tie at three visits each.
    // The last three entries are there to be left out, for a path, for plain http and for a port.
    const std::vector<PopularSite> catalogue = {
        {"Alpha", "https://alpha.com/"},       {"Beta", "https://www.beta.com/"},
        {"Gamma", "https://gamma.com/"},       {"Delta", "https://delta.com/"},
        {"Paths", "https://paths.com/news"},   {"Plain", "http://plain.com/"},
        {"Ported", "https://ported.com:8443/"}};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> history;
        std::vector<std::string> expected;
    };
    for (const auto& [what, history, expected] : std::vector<Case>{
             {"nothing visited", {}, {}},
             {"two visits are not enough", {{"https://alpha.com/", 2}}, {}},
             {"three visits of any page of the host",
              {{"https://alpha.com/a", 1}, {"http://alpha.com/b", 1}, {"https://www.alpha.com/", 1}},
              {"https://alpha.com/"}},
             {"the catalogue's www. host counts without it",
              {{"https://beta.com/x", 3}},
              {"https://www.beta.com/"}},
             {"the most visited first, ties in catalogue order",
              {{"https://gamma.com/", 3}, {"https://delta.com/", 5}, {"https://alpha.com/", 3}},
              {"https://delta.com/", "https://alpha.com/", "https://gamma.com/"}},
             {"only bare https home pages are sites",
              {{"https://paths.com/news", 4}, {"http://plain.com/", 4}, {"https://ported.com:8443/", 4}},
              {}},
             {"an address with a user is no site's visit", {{"https://me@alpha.com/", 4}}, {}},
         })
        EXPECT_EQ(addresses(frequentSites(visits(history), catalogue, domains)), expected) << what;
}

// topSites.get answers {url, title} of the kept profile's frequent sites, none once it's gone.
TEST(TopSites, TheNamespaceAnswersUrlAndTitle) {
    TopLevelDomains domains{[](const Url&, AssetTransfer::Completion) {}};
    const std::vector<PopularSite> catalogue = {{"Alpha", "https://alpha.com/"}};
    // Optional, so that the test can take the profile away while the API keeps its accessors.
    std::optional<Profile> profile = Profile{};
    for (auto& visit : visits({{"https://alpha.com/", 3}})) profile->history.push_back(visit);
    ExtensionApiTable table;
    // The accessors look the profile up at each call and refer to locals declared before the
    // table, which therefore outlive it.
    table.add(makeTopSitesApi(
        {[&]() -> const Profile* { return profile ? &*profile : nullptr; },
         [&](const std::function<void(Profile&)>& change) { change(*profile); }},
        [&]() -> const std::vector<PopularSite>& { return catalogue; }, domains));
    InstalledExtension reader, other;
    reader.permissions = {"topSites"};
    auto get = [&](const InstalledExtension& caller) {
        ExtensionCall call{"topSites.get", JsonValue::array()};
        ExtensionCallSource source;
        std::optional<ExtensionApiAnswer> answer;
        table.dispatch({caller.id, caller, call, source}, [&](ExtensionApiAnswer given) { answer = given; });
        return answer.value_or(ExtensionApiAnswer::reject("no answer"));
    };
    auto sites = get(reader).value;
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]["url"].asString(), "https://alpha.com/");
    EXPECT_EQ(sites[0]["title"].asString(), "Alpha");
    EXPECT_EQ(sites[0].size(), 2u);
    EXPECT_EQ(get(other).error, "The extension has no “topSites” permission.");
    // The reader still holds the permission, so this is an empty list and no refusal.
    profile.reset();
    EXPECT_EQ(writeJson(get(reader).value), "[]");
}

}  // namespace
}  // namespace mirl
