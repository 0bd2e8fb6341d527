#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/Visit.h"
#include "core/search/LocalPageSearch.h"

namespace mirl {

class TopLevelDomains;

// Everything of a visit that matching reads, derived from its title and address alone, so
// visits of the same page and unchanged visits share one preparation.
struct PreparedPage {
    std::string title;    // lower-cased
    std::string address;  // lower-cased
    // The host with every "www." removed, lower-cased; empty without one.
    std::string host;
    // The address as a history row shows it, without query.
    std::string label;
    // The lower-cased host without one leading "www." of a plain http(s) address (no user,
    // password or port).
    std::optional<std::string> catalogHost;
    LocalPageSearch::Text titleSearch;
    LocalPageSearch::Text addressSearch;
    LocalPageSearch::Text hostSearch;
    // The address is a Google results page.
    bool savedSearch = false;
    LocalPageSearch::Document document;
};

// One history visit ready for matching on every keystroke without any text work.
struct PreparedHistoryVisit {
    Visit visit;
    std::shared_ptr<const PreparedPage> page;

    explicit PreparedHistoryVisit(Visit visit);
    // This row's preparation for another visit of the same title and address.
    PreparedHistoryVisit withVisit(Visit other) const { return PreparedHistoryVisit(std::move(other), page); }

    // The match ladder: 0 for an empty query, 120/120/100 for a host/address/title prefix,
    // 95/85/75 for host/title/address containment, 65 when every term is found as written,
    // else the document score when every term has some form in title or address.
    std::optional<double> match(const LocalPageSearch::Query& query) const;

private:
    PreparedHistoryVisit(Visit visit, std::shared_ptr<const PreparedPage> page)
        : visit(std::move(visit)), page(std::move(page)) {}
};

// One open tab ready for matching; kept per tab and made again only when its title or
// address changes.
struct PreparedOpenTab {
    std::string title;
    std::string address;
    std::string canonicalAddress;
    // The key of "https://" and the address as the address bar shows it.
    std::string canonicalDisplayAddress;
    std::string lowerTitle;
    std::string lowerAddress;
    std::string host;
    LocalPageSearch::Text titleSearch;
    LocalPageSearch::Text addressSearch;
    LocalPageSearch::Text hostSearch;
    LocalPageSearch::Document document;

    PreparedOpenTab(std::string title, std::string address, const TopLevelDomains& domains);
    std::optional<double> match(const LocalPageSearch::Query& query) const;
};

// The ladder over prepared texts, shared by history visits and open tabs.
std::optional<double> matchPrepared(const LocalPageSearch::Text& title, const LocalPageSearch::Text& address,
                                    const LocalPageSearch::Text& host, const LocalPageSearch::Document& document,
                                    const LocalPageSearch::Query& query);

}  // namespace mirl
