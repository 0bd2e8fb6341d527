/*
 * Builds the address bar's suggestion rows and scores them for one typed text. A SuggestionPass
 * holds the text's forms, the window's state and a collector, and each source's offer method
 * matches its own places against the text and hands scored rows to that collector. Rows are
 * compared by destination key, and RowTargets turns a row for a pinned or open place into that
 * pin's or tab's row. PinSource and OpenTabSource fill those targets, so they have to run before
 * TypedTextSource, which looks them up directly. The functions at the end score history and
 * service answers, which arrive later, by similar rules.
 */
#include "core/omnibar/SuggestionSources.h"

#include <algorithm>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/network/TopLevelDomains.h"
#include "core/omnibar/PaletteMatching.h"

namespace mirl {

namespace {

// The lower-cased host of a URL without one leading "www."; empty without one.
std::string rowHost(const std::optional<Url>& url) {
    if (!url || !url->host()) return {};
    return withoutLeadingWww(lowercased(*url->host()));
}

// The prefix keeps ids apart when one site is offered both as a frequent site and as a text match;
// the destination, and so the key, is the same for both.
Suggestion siteRow(const std::string& prefix, const PopularSite& site) {
    Suggestion row;
    row.id = prefix + site.address;
    row.title = site.title;
    row.detail = displayAddressWithoutQuery(Url::parse(site.address));
    row.icon = MirlIcon::globe;
    row.destination = site.address;
    row.kind = SuggestionKind::site;
    return row;
}

// The fixed title and internal host a built-in page is matched under.
std::pair<std::string, std::string> pageMatchNames(BrowserPage page) {
    // Only three pages are matched under names other than their toString form; a new page falls to
    // the default and uses that form for both title and host.
    switch (page) {
        case BrowserPage::web:
            return {"start page", "new-tab"};
        case BrowserPage::favorites:
            return {"bookmarks", "bookmarks"};
        case BrowserPage::ask:
            return {"ask mirl", "ask"};
        default:
            return {toString(page), toString(page)};
    }
}

// The kind goes into the lookup text because destinationKey depends on it too. One leading
// character is enough to separate them: a kind of value 2 with "a.com" gives "2a.com".
std::string kindPrefixed(SuggestionKind kind, const std::string& destination) {
    return std::string(1, static_cast<char>('0' + static_cast<int>(kind))) + destination;
}

}  // namespace

// ---- rows ----

Suggestion pinnedRow(const SavedTab& pin, const std::string& address) {
    Suggestion row;
    row.id = "pin-" + pin.id.toString();
    row.title = pin.pinnedTitle.value_or(pin.title);
    row.detail = "open pinned page in new tab";
    row.icon = MirlIcon::pinned;
    row.destination = address;
    row.pinnedShortcutID = pin.id;
    row.kind = SuggestionKind::tab;
    return row;
}

Suggestion openTabRow(const SuggestionOpenTab& tab, const std::string& address, const Uuid& windowID) {
    Suggestion row;
    row.id = "tab-" + tab.id.toString();
    row.title = tab.displayTitle;
    row.detail = tab.windowID == windowID ? "switch to tab" : "switch to tab – other window";
    row.icon = MirlIcon::sidebar;
    row.destination = address;
    row.tabID = tab.id;
    row.kind = SuggestionKind::tab;
    return row;
}

Suggestion favoriteRow(const Favorite& favorite, std::string detail) {
    Suggestion row;
    row.id = "favorite-" + favorite.id.toString();
    row.title = favorite.title;
    // A saved split view has its own wording, so the caller's detail is dropped for it.
    row.detail = favorite.split ? "open saved split view" : std::move(detail);
    row.icon = MirlIcon::favorite;
    row.destination = favorite.address;
    // This id exempts the row from substitution and makes the collector key it by the split view
    // instead of by its address.
    if (favorite.split) row.savedSplitID = favorite.id;
    row.kind = SuggestionKind::favorite;
    return row;
}

Suggestion bookmarkRow(const Favorite& favorite) { return favoriteRow(favorite, "open bookmark"); }

Suggestion historyRow(const HistorySuggestionMatch& match) {
    Suggestion row;
    row.id = "history-" + match.visit.address;
    row.title = match.visit.title;
    row.detail = match.label;
    row.icon = MirlIcon::history;
    row.destination = match.visit.address;
    row.kind = SuggestionKind::history;
    return row;
}

std::string pageHostName(BrowserPage page) { return pageMatchNames(page).second; }

// ---- what a pass keeps ----

const std::string& RowTargets::key(const std::string& destination, SuggestionKind kind,
                                   const TopLevelDomains& domains) {
    // The returned reference stays valid while this object lives: an unordered_map keeps its
    // elements in place when it grows, and nothing erases from keys_.
    std::string lookup = kindPrefixed(kind, destination);
    auto found = keys_.find(lookup);
    if (found == keys_.end())
        found = keys_.emplace(std::move(lookup), destinationKey(destination, kind, domains)).first;
    return found->second;
}

void RowTargets::rememberKey(const std::string& destination, SuggestionKind kind, std::string key) {
    // The first key stored for a destination and kind stays; a later call for the same pair
    // changes nothing.
    keys_.try_emplace(kindPrefixed(kind, destination), std::move(key));
}

Suggestion RowTargets::substitute(const Suggestion& row, const Uuid& windowID,
                                  const TopLevelDomains& domains) {
    // Saved splits, searches and built-in pages keep their own row, even when a tab shows the same
    // address.
    if (row.savedSplitID || row.kind == SuggestionKind::search || row.kind == SuggestionKind::page)
        return row;
    // Without targets nothing can be replaced, so the key is not worked out.
    if (pins.empty() && openTabs.empty()) return row;
    const std::string& destination = key(row.destination, row.kind, domains);
    // Pins are tried first, so a place that is both pinned and open becomes the pin's row. A pin
    // without a home address falls through to the tabs.
    if (auto pin = pins.find(destination); pin != pins.end()) {
        if (const auto& address = pin->second.homeAddress()) return pinnedRow(pin->second, *address);
    }
    if (auto tab = openTabs.find(destination); tab != openTabs.end() && tab->second.url) {
        return openTabRow(tab->second, tab->second.url->absoluteString(), windowID);
    }
    return row;
}

const ScoredText& ScoredTextCache::get(const std::string& title, const std::string& address) {
    // Bounds the memory by dropping everything: once 10,001 texts are held, the next call empties
    // the cache, even if its text was there. A returned reference may therefore dangle after
    // another call and should be used at once.
    if (texts_.size() > 10'000) texts_.clear();
    // The line break separates the parts, so "ab" with "c" and "a" with "bc" get different keys.
    std::string key = title + '\n' + address;
    auto found = texts_.find(key);
    if (found == texts_.end()) found = texts_.emplace(std::move(key), ScoredText(title, address)).first;
    return found->second;
}

PreparedOpenTab OpenTabRecords::prepared(const SuggestionOpenTab& tab, const Uuid& profile,
                                         const std::string& address, const TopLevelDomains& domains) const {
    // Records belong to one profile, so for another one the record is made afresh. Title and
    // address must both be unchanged for reuse, and the caller gets a copy either way.
    if (profileID == profile) {
        if (auto found = byTab.find(tab.id); found != byTab.end() &&
                                             found->second.title == tab.displayTitle &&
                                             found->second.address == address) {
            return found->second;
        }
    }
    return PreparedOpenTab(tab.displayTitle, address, domains);
}

double learnedBonus(const std::unordered_map<std::string, double>& bonuses, const Suggestion& row,
                    const TopLevelDomains& domains) {
    // Most texts have no learned choice, which spares computing the row's destination key.
    if (bonuses.empty()) return 0;
    // The key is made from the row as passed in, so a caller that substitutes first looks up the
    // pin's or tab's destination.
    auto found = bonuses.find(destinationKey(row.destination, row.kind, domains));
    return found == bonuses.end() ? 0 : found->second;
}

// ---- the pass ----

SuggestionPass::SuggestionPass(const SuggestionStore& store, const TopLevelDomains& domains,
                               ScoredTextCache& texts, std::string trimmed,
                               std::optional<std::string> typedHost, std::string matchKey,
                               const LocalPageSearch::Query& query, Date now,
                               std::unordered_map<std::string, double> learned)
    : store(store),
      domains(domains),
      profileID(store.selectedProfileID()),
      profile(store.profile(profileID)),
      preferences(store.preferences()),
      isPrivate(profile && profile->privateMode),
      trimmed(std::move(trimmed)),
      typedHost(std::move(typedHost)),
      matchKey(std::move(matchKey)),
      query(query),
      keyEmpty(this->matchKey.empty()),
      now(now),
      openTabs(store.openTabs(profileID)),
      learned(std::move(learned)),
      collector(
          collectorCapacity,
          [this](const Suggestion& row) {
              // The lambdas capture this, which is why a pass cannot be copied. Writing this-> is
              // needed here because the constructor's parameters hide the members of the same
              // name.
              return targets.substitute(row, this->store.windowID(), this->domains);
          },
          [this](const Suggestion& row) {
              // Keying a split view by its id keeps it from merging with a plain row for the same
              // address.
              if (row.savedSplitID) return "saved-split:" + row.savedSplitID->toString();
              return targets.key(row.destination, row.kind, this->domains);
          }),
      texts_(texts) {}

double SuggestionPass::learnedBonus(const Suggestion& row) const {
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return mirl::learnedBonus(learned, row, domains);
}

void SuggestionPass::offer(const Suggestion& row, double base, const std::optional<Url>& url) {
    // The bonus belongs to the row as offered, before the collector's substitution, whereas
    // historyRows and remoteRows substitute first and score afterwards.
    double score = base + learnedBonus(row);
    if (typedHost && row.kind != SuggestionKind::search && row.kind != SuggestionKind::page && url &&
        isValidWebAddress(*url, domains) && rowHost(url).starts_with(*typedHost) &&
        !suggestionSearchQuery(row, domains)) {
        score += 160;
    }
    collector.insert(score, [&] { return row; });
}

std::optional<Url> SuggestionPass::parsedURL(const Suggestion& row) const {
    // The address serves only the typed-host bonus, so it is not parsed where that bonus cannot
    // apply.
    if (!typedHost || row.kind == SuggestionKind::search || row.kind == SuggestionKind::page)
        return std::nullopt;
    return Url::parse(row.destination);
}

std::vector<ScoredSuggestion> SuggestionPass::candidates() const {
    // One place can occur twice in the result, since page rows and the typed text's row are also
    // offered to the collector.
    std::vector<ScoredSuggestion> all = pageRows;
    for (auto& row : collector.rows()) all.push_back(std::move(row));
    if (inputRow) all.push_back(*inputRow);
    return all;
}

// ---- the sources ----

void BuiltInPageSource::offer(SuggestionPass& pass) {
    for (BrowserPage page : allBrowserPages()) {
        // The ask page is not offered while the AI features are off.
        if (page == BrowserPage::ask && !pass.preferences.effectiveAiFeaturesEnabled()) continue;
        auto [matchTitle, host] = pageMatchNames(page);
        auto match = textScore(pass.scoredText(matchTitle, "mirl://" + host), pass.matchKey, pass.query);
        if (!match) continue;
        Suggestion row;
        row.id = std::string("page-") + toString(page);
        row.title = title(page);
        row.detail = address(page);
        row.icon = pageIcon(page);
        row.destination = address(page);
        row.kind = SuggestionKind::page;
        double score;
        if (!pass.keyEmpty) {
            // Typing the internal scheme signals that a page is wanted, so "mirl:his" lifts a
            // matching page by 40.
            score = *match + (pass.matchKey.starts_with("mirl:") ? 40 : 0);
        } else {
            // With nothing typed the match score is ignored: history comes just ahead of
            // downloads, and the other pages sit at -20, below them.
            score = page == BrowserPage::history ? 10 : page == BrowserPage::downloads ? 9 : -20;
        }
        pass.offer(row, score, std::nullopt);
        // These copies carry the plain score without the learned bonus. For an empty text only
        // history and downloads are kept this way; the other pages have to hold their place in the
        // collector.
        if (!pass.keyEmpty || page == BrowserPage::history || page == BrowserPage::downloads) {
            pass.pageRows.push_back({row, score});
        }
    }
}

void PinSource::offer(SuggestionPass& pass) {
    if (!pass.profile || !pass.profile->pinShortcuts) return;
    const auto& pins = *pass.profile->pinShortcuts;
    // Every pin with a home address becomes a target, even if its own text does not match, so that
    // another source's row for the place can still turn into it. Of two pins with one key, the
    // first is kept.
    for (const auto& pin : pins) {
        if (const auto& address = pin.homeAddress())
            pass.targets.pins.try_emplace(destinationKey(*address, SuggestionKind::tab, pass.domains), pin);
    }
    for (const auto& pin : pins) {
        const auto& address = pin.homeAddress();
        if (!address) continue;
        auto match = textScore(pass.scoredText(pin.pinnedTitle.value_or(pin.title), *address), pass.matchKey,
                               pass.query);
        if (!match) continue;
        Suggestion row = pinnedRow(pin, *address);
        // The additions order the sources at equal match scores. For an empty text favourites (65)
        // lead pins (30) and tabs (25); for a typed one pins (45) lead tabs (40) and favourites
        // (35).
        pass.offer(row, *match + (pass.keyEmpty ? 30 : 45), pass.parsedURL(row));
    }
}

void OpenTabSource::offer(SuggestionPass& pass) {
    // The records are rebuilt into a new map, so those of closed tabs are left behind when it
    // replaces the old one.
    std::unordered_map<Uuid, PreparedOpenTab> prepared;
    prepared.reserve(pass.openTabs.size());
    for (const auto& tab : pass.openTabs) {
        // A tab without an address gets no record, no target and no row.
        if (!tab.url) continue;
        const std::string& address = tab.url->absoluteString();
        auto record = prepared.find(tab.id);
        if (record == prepared.end()) {
            // An unchanged tab's record moves over instead of being copied or made again.
            auto earlier =
                records_.profileID == pass.profileID ? records_.byTab.find(tab.id) : records_.byTab.end();
            // A changed title or address makes the old record useless, because the matching text
            // was prepared from both.
            if (earlier != records_.byTab.end() && earlier->second.title == tab.displayTitle &&
                earlier->second.address == address) {
                record = prepared.emplace(tab.id, std::move(earlier->second)).first;
                records_.byTab.erase(earlier);
            } else {
                record =
                    prepared.emplace(tab.id, PreparedOpenTab(tab.displayTitle, address, pass.domains)).first;
            }
        }
        // This comes before the match test so that a tab whose text does not match can still
        // replace another row. The first tab on an address is kept.
        pass.targets.openTabs.try_emplace(record->second.canonicalAddress, tab);
        // The record already holds the tab's destination key; storing it spares the substitution
        // and the collector from computing it again.
        pass.targets.rememberKey(address, SuggestionKind::tab, record->second.canonicalAddress);
        auto match = record->second.match(pass.query);
        if (!match) continue;
        // The score is built here and not through the pass's offer method, because the record's
        // key and the tab's parsed address are at hand and would otherwise be worked out again.
        double score = *match + (pass.keyEmpty ? 25 : 40);
        if (auto found = pass.learned.find(record->second.canonicalAddress); found != pass.learned.end())
            score += found->second;
        if (pass.typedHost && isValidWebAddress(*tab.url, pass.domains) &&
            rowHost(tab.url).starts_with(*pass.typedHost) && !googleSearchQuery(tab.url)) {
            score += 160;
        }
        pass.collector.insert(score, [&] { return openTabRow(tab, address, pass.store.windowID()); });
    }
    // Tabs that did not match are stored too, since TypedTextSource looks up records by tab id
    // whatever their score. The profile id must change together with the map, or records would be
    // reused for the wrong profile.
    records_.byTab = std::move(prepared);
    records_.profileID = pass.profileID;
    records_.profileIsPrivate = pass.isPrivate;
}

void FavoriteSource::offer(SuggestionPass& pass) {
    if (!pass.profile) return;
    for (const auto& favorite : pass.profile->favorites) {
        // The match uses favoriteSearchAddress, while the detail below shows the favourite's
        // stored address.
        auto match = textScore(pass.scoredText(favorite.title, favoriteSearchAddress(favorite)),
                               pass.matchKey, pass.query);
        if (!match) continue;
        Suggestion row =
            favoriteRow(favorite, "favorite – " + displayAddressWithoutQuery(Url::parse(favorite.address)));
        pass.offer(row, *match + (pass.keyEmpty ? 65 : 35), pass.parsedURL(row));
    }
}

const SiteSource::Facts& SiteSource::facts(const std::string& address, const TopLevelDomains& domains) {
    // A hit returns before the size check, so only a miss can empty the map. The reference holds
    // until such a miss, which is why the loops in offer finish with one site's facts before
    // asking for the next.
    if (auto found = facts_.find(address); found != facts_.end()) return found->second;
    if (facts_.size() > 10'000) facts_.clear();
    Facts facts;
    facts.url = Url::parse(address);
    facts.validWebAddress = isValidWebAddress(facts.url, domains);
    const auto& url = facts.url;
    if (url && facts.validWebAddress && url->scheme() == "https" && !url->hasUserInfo() && !url->port() &&
        (url->path().empty() || url->path() == "/") && !url->query() && !url->fragment() && url->host()) {
        facts.frequentHost = rowHost(url);
    }
    return facts_.emplace(address, std::move(facts)).first->second;
}

void SiteSource::offer(SuggestionPass& pass) {
    std::string siteText = pass.matchKey;
    if (siteText.starts_with("https://")) {
        siteText.erase(0, 8);
    } else if (siteText.starts_with("http://")) {
        siteText.erase(0, 7);
    }
    const auto& catalogue = pass.store.popularSites();
    // These characters cannot be part of a bare host prefix, so such a text skips the frequent
    // sites and is left to the text match further down.
    if (siteText.find_first_of("/?#@: ") == std::string::npos) {
        // The history pointer is followed without a check, so a snapshot must be set before this
        // runs. It is a reference to the owner's pointer, so a newer snapshot is picked up by the
        // next pass.
        const auto& hostVisits = history_->hostVisits;
        for (const auto& site : catalogue) {
            const Facts& known = facts(site.address, pass.domains);
            if (!known.frequentHost) continue;
            const std::string& host = *known.frequentHost;
            auto counted = hostVisits.find(host);
            std::int64_t visits = counted == hostVisits.end() ? 0 : counted->second;
            // Fewer than three visits do not make a site frequent, which also keeps the logarithm
            // below above zero.
            if (visits < 3) continue;
            double base;
            if (siteText.empty()) {
                base = 25;
            } else if (host.starts_with(siteText)) {
                // A host that begins with the text beats a title that does, 145 to 125; a site
                // with neither is skipped.
                base = 145;
            } else if (pass.scoredText(site.title, site.address).lowerTitle.starts_with(siteText)) {
                base = 125;
            } else {
                continue;
            }
            Suggestion row = siteRow("frequent-site-", site);
            // Visits add with falling effect: 8 visits give 5 * 3 = 15, so a host match scores
            // 160, and from 22 visits on the addition stays at 22.
            pass.offer(row, base + std::min(5 * std::log2(static_cast<double>(visits)), 22.0), known.url);
        }
    }
    if (!pass.keyEmpty) {
        for (const auto& site : catalogue) {
            const Facts& known = facts(site.address, pass.domains);
            if (!known.validWebAddress) continue;
            auto match = textScore(pass.scoredText(site.title, site.address), pass.matchKey, pass.query);
            // Only strong matches pass. The weakest one, at 100, is offered at 88.
            if (!match || *match < 100) continue;
            Suggestion row = siteRow("site-", site);
            pass.offer(row, *match - 12, known.url);
        }
    }
}

void RemoteSiteSource::offer(SuggestionPass& pass) {
    // Stored service answers are used only outside private mode, with remote sites enabled, and
    // while the text reads as a host.
    if (pass.keyEmpty || !pass.typedHost || pass.isPrivate || !pass.preferences.effectiveRemoteSites())
        return;
    for (const auto& [key, answer] : answers_) {
        // The query in the key is not compared, so answers to earlier texts count as well. An
        // answer exactly 300 seconds old is already too old.
        if (key.profile != pass.profileID || !key.sites ||
            key.provider != pass.preferences.effectiveSuggestionProvider() ||
            pass.now.secondsSince(answer.date) >= answerLifetime) {
            continue;
        }
        for (const auto& row : answer.values) {
            if (row.kind != SuggestionKind::site) continue;
            auto url = suggestionURL(row, pass.domains);
            // Because the answer may be to another text, each host is checked again: github.com
            // from an answer to "gi" still fits "git" but not "gitl".
            if (!isValidWebAddress(url, pass.domains) || !rowHost(url).starts_with(*pass.typedHost)) continue;
            pass.offer(row, 120, pass.parsedURL(row));
        }
    }
}

void TypedTextSource::offer(SuggestionPass& pass) {
    if (pass.keyEmpty) return;
    const std::string& trimmed = pass.trimmed;
    const BrowserPreferences& preferences = pass.preferences;
    const SuggestionOpenTab* target = nullptr;
    // Text typed the way a tab's address is displayed, without a scheme, is read as https and
    // compared with the open tabs' display keys.
    if (trimmed.find("://") == std::string::npos && !containsWhitespaceOrNewline(trimmed)) {
        auto typed = Url::parse("https://" + trimmed);
        if (typed && typed->host() && !typed->hasUserInfo()) {
            std::string key = destinationKey(typed->absoluteString(), SuggestionKind::tab, pass.domains);
            for (const auto& tab : pass.openTabs) {
                auto record = records_.byTab.find(tab.id);
                if (record != records_.byTab.end() && record->second.canonicalDisplayAddress == key) {
                    target = &tab;
                    break;
                }
            }
        }
    }
    std::optional<Url> resolved;
    if (target && target->url) {
        // The tab's own address is taken, so a tab open over http is not replaced by the https
        // form tried above.
        resolved = target->url;
    } else {
        resolved =
            resolveAddressInput(trimmed, pass.store.omnibarOriginalURL(), preferences.effectiveSearchEngine(),
                                preferences.customSearchTemplate, pass.domains);
    }
    if (!target && resolved) {
        auto found = pass.targets.openTabs.find(
            destinationKey(resolved->absoluteString(), SuggestionKind::tab, pass.domains));
        if (found != pass.targets.openTabs.end()) target = &found->second;
    }
    const bool notPage = !resolved || !browserPageFromInternalURL(*resolved);
    // Text that names a built-in page gets no row here, and inputRow stays empty;
    // BuiltInPageSource handles the pages.
    if (!notPage) return;
    const auto searchAddress =
        searchURL(preferences.effectiveSearchEngine(), trimmed, preferences.customSearchTemplate);
    // What the address rules open is an address, whatever its host: an http or https address typed
    // with its scheme names an intranet or test host that no list of domains knows, and searching
    // for it would hand that address to the search engine.
    const bool isAddress = resolved && resolved != searchAddress;
    // When the address rules themselves chose the search, the row carries the typed text;
    // otherwise it carries the full search address, or the text if no search address can be made.
    std::string searchDestination =
        resolved == searchAddress ? trimmed : (searchAddress ? searchAddress->absoluteString() : trimmed);
    // One word with a dot looks like an address even when it is searched for: "node.js" scores
    // 200, while "weather" and "node.js tutorial" score 70. A full search address with a dot in it
    // also gets 200.
    double searchScore =
        searchDestination.find('.') != std::string::npos && !containsWhitespaceOrNewline(searchDestination)
            ? 200
            : 70;
    Suggestion row;
    row.id = "input";
    double score;
    if (isAddress) {
        row.title = displayAddress(resolved);
        row.detail = "go to site";
        row.icon = MirlIcon::globe;
        row.destination = resolved->absoluteString();
        row.kind = SuggestionKind::site;
        score = 200;
    } else {
        row.title = trimmed;
        row.detail = std::string(title(preferences.effectiveSearchEngine())) + " search";
        row.icon = MirlIcon::search;
        row.destination = searchDestination;
        row.kind = SuggestionKind::search;
        score = searchScore;
    }
    // The replacement is done here as well, so that inputRow holds the pin's or tab's row and not
    // the plain address.
    Suggestion substituted = pass.targets.substitute(row, pass.store.windowID(), pass.domains);
    pass.offer(substituted, score, pass.parsedURL(substituted));
    // This score is separate from the one offered above and has no bonuses: 200 while the row is
    // still a site, 70 for a search or a row that became a pin or tab.
    pass.inputRow = ScoredSuggestion{substituted, substituted.kind == SuggestionKind::site ? 200.0 : 70.0};
    if (isAddress && searchAddress) {
        Suggestion instead;
        instead.id = "search-input";
        instead.title = trimmed;
        instead.detail = "search instead";
        instead.icon = MirlIcon::search;
        instead.destination = searchAddress->absoluteString();
        instead.kind = SuggestionKind::search;
        // One point below the address row's 200, so before any bonuses the address comes first.
        pass.offer(instead, 199, std::nullopt);
    }
}

// ---- rows that arrive later ----

std::vector<ScoredSuggestion> historyRows(const std::vector<HistorySuggestionMatch>& matches,
                                          RowTargets& targets, const SuggestionStore& store,
                                          const std::optional<std::string>& typedHost,
                                          const std::unordered_map<std::string, double>& learned,
                                          const TopLevelDomains& domains) {
    std::vector<ScoredSuggestion> rows;
    rows.reserve(matches.size());
    for (const auto& match : matches) {
        // Substituting first means the learned bonus is looked up for the row that will be shown.
        Suggestion row = targets.substitute(historyRow(match), store.windowID(), domains);
        double score = match.score + learnedBonus(learned, row, domains);
        if (typedHost) {
            // The typed host is compared with the visited address, not with that of the pin or tab
            // that may have taken the row's place.
            auto url = Url::parse(match.visit.address);
            if (isValidWebAddress(url, domains) && rowHost(url).starts_with(*typedHost) &&
                !suggestionSearchQuery(row, domains)) {
                score += 160;
            }
        }
        rows.push_back({std::move(row), score});
    }
    return rows;
}

std::vector<ScoredSuggestion> remoteRows(const std::vector<Suggestion>& answer, std::size_t taken,
                                         RowTargets& targets, const SuggestionStore& store,
                                         const std::optional<std::string>& typedHost,
                                         const std::unordered_map<std::string, double>& learned,
                                         const TopLevelDomains& domains) {
    std::vector<ScoredSuggestion> rows;
    for (std::size_t i = 0; i < answer.size() && i < taken; ++i) {
        // The index is the place in the service's answer, so the scores below follow the service's
        // own order.
        Suggestion row = targets.substitute(answer[i], store.windowID(), domains);
        if (row.kind == SuggestionKind::search) {
            // The wording is set now, so the row names the engine in use at this moment.
            row.detail = std::string(title(store.preferences().effectiveSearchEngine())) + " search";
        }
        double base;
        if (row.kind == SuggestionKind::site) {
            // Each place costs 4 points: sites start at 156, 152, 148 and other rows at 125, 121,
            // 117. A site that became a pin or tab counts among the others.
            base = 156 - 4.0 * static_cast<double>(i);
            // The third site on the typed host, for example, gets 156 - 8 + 160 = 308.
            if (typedHost && rowHost(suggestionURL(row, domains)).starts_with(*typedHost)) base += 160;
        } else {
            base = 125 - 4.0 * static_cast<double>(i);
        }
        double score = base + learnedBonus(learned, row, domains);
        rows.push_back({std::move(row), score});
    }
    return rows;
}

}  // namespace mirl
