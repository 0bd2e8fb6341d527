#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Date.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/model/Favorite.h"
#include "core/model/SavedTab.h"
#include "core/model/SearchEngine.h"
#include "core/omnibar/HistorySuggestionWork.h"
#include "core/omnibar/PreparedRecords.h"
#include "core/omnibar/Suggestion.h"
#include "core/omnibar/SuggestionRanking.h"
#include "core/omnibar/SuggestionStore.h"
#include "core/search/LocalPageSearch.h"

namespace mirl {

class TopLevelDomains;
struct BrowserPreferences;
struct Profile;

// The rows each kind of place is offered as.
Suggestion pinnedRow(const SavedTab& pin, const std::string& address);
Suggestion openTabRow(const SuggestionOpenTab& tab, const std::string& address, const Uuid& windowID);
// A favourite's row; `detail` is shown unless it holds a saved split view.
Suggestion favoriteRow(const Favorite& favorite, std::string detail);
Suggestion bookmarkRow(const Favorite& favorite);
Suggestion historyRow(const HistorySuggestionMatch& match);
// The internal host a built-in page is matched and addressed under.
std::string pageHostName(BrowserPage page);

// The places a row of one pass may stand for, by destination key: the profile's pins and the
// open tabs. The keys worked out during the pass are kept, since a row's key is asked for by
// the substitution and by the collector.
class RowTargets {
public:
    std::unordered_map<std::string, SavedTab> pins;
    std::unordered_map<std::string, SuggestionOpenTab> openTabs;

    const std::string& key(const std::string& destination, SuggestionKind kind,
                           const TopLevelDomains& domains);
    void rememberKey(const std::string& destination, SuggestionKind kind, std::string key);
    // A row for a place that a pin or an open tab shows becomes that pin's or that tab's row.
    Suggestion substitute(const Suggestion& row, const Uuid& windowID, const TopLevelDomains& domains);

private:
    std::unordered_map<std::string, std::string> keys_;
};

// The scoring texts of titles and addresses that change seldom (pins, favourites, built-in
// pages, catalogue sites), kept between keystrokes.
class ScoredTextCache {
public:
    const ScoredText& get(const std::string& title, const std::string& address);

private:
    std::unordered_map<std::string, ScoredText> texts_;
};

// The open tabs' records prepared for matching, kept from pass to pass for one profile.
struct OpenTabRecords {
    std::unordered_map<Uuid, PreparedOpenTab> byTab;
    std::optional<Uuid> profileID;
    bool profileIsPrivate = false;

    // The record of `tab` under `address`, reused while unchanged.
    PreparedOpenTab prepared(const SuggestionOpenTab& tab, const Uuid& profile, const std::string& address,
                             const TopLevelDomains& domains) const;
};

// A suggestion service's answers of the last five minutes, by what was asked.
struct RemoteAnswerKey {
    Uuid profile;
    std::string query;
    bool searches = false;
    bool sites = false;
    SuggestionProvider provider = SuggestionProvider::google;
    auto operator<=>(const RemoteAnswerKey&) const = default;
};
struct RemoteAnswer {
    Date date;
    std::vector<Suggestion> values;
};
using RemoteAnswers = std::map<RemoteAnswerKey, RemoteAnswer>;

// One ranking pass as every source sees it: the typed text in its forms, what the window
// holds, and the collector the sources offer their rows to.
class SuggestionPass {
public:
    static constexpr std::size_t collectorCapacity = 40;

    // `query` is the prepared form of `matchKey` and must outlive the pass.
    SuggestionPass(const SuggestionStore& store, const TopLevelDomains& domains, ScoredTextCache& texts,
                   std::string trimmed, std::optional<std::string> typedHost, std::string matchKey,
                   const LocalPageSearch::Query& query, Date now,
                   std::unordered_map<std::string, double> learned);
    SuggestionPass(const SuggestionPass&) = delete;
    SuggestionPass& operator=(const SuggestionPass&) = delete;

    const SuggestionStore& store;
    const TopLevelDomains& domains;
    const Uuid profileID;
    const Profile* const profile;
    const BrowserPreferences& preferences;
    const bool isPrivate;
    // The typed text without surrounding white space.
    const std::string trimmed;
    // The host the text reads as while typing an address.
    const std::optional<std::string> typedHost;
    // What rows are matched against: the typed host, or else the lower-cased text.
    const std::string matchKey;
    const LocalPageSearch::Query& query;
    const bool keyEmpty;
    const Date now;
    const std::vector<SuggestionOpenTab> openTabs;
    // The learned bonuses for the text, by destination key.
    const std::unordered_map<std::string, double> learned;

    RowTargets targets;
    RowCollector collector;
    // Built-in page rows shown whatever the collector keeps.
    std::vector<ScoredSuggestion> pageRows;
    // The typed text's own row, always shown.
    std::optional<ScoredSuggestion> inputRow;

    // Offers a row at `base` plus its learned bonus and, where `url` is on the typed host, 160.
    void offer(const Suggestion& row, double base, const std::optional<Url>& url);
    // The address a row is checked against the typed host with; none when not needed.
    std::optional<Url> parsedURL(const Suggestion& row) const;
    const ScoredText& scoredText(const std::string& title, const std::string& address) {
        return texts_.get(title, address);
    }
    double learnedBonus(const Suggestion& row) const;
    // Every candidate so far: the page rows, the collected rows and the typed text's row.
    std::vector<ScoredSuggestion> candidates() const;

private:
    ScoredTextCache& texts_;
};

// A source of address-bar rows: offers what it has for the pass's text. The engine runs its
// sources in a fixed order, which decides ties.
class SuggestionSource {
public:
    virtual ~SuggestionSource() = default;
    virtual void offer(SuggestionPass& pass) = 0;
};

// The browser's own pages (history and downloads even for an empty text).
class BuiltInPageSource final : public SuggestionSource {
public:
    void offer(SuggestionPass& pass) override;
};

// The profile's pinned shortcuts; they also become the targets that other rows turn into.
class PinSource final : public SuggestionSource {
public:
    void offer(SuggestionPass& pass) override;
};

// The profile's open tabs in every window; they also become targets.
class OpenTabSource final : public SuggestionSource {
public:
    explicit OpenTabSource(OpenTabRecords& records) : records_(records) {}
    void offer(SuggestionPass& pass) override;

private:
    OpenTabRecords& records_;
};

class FavoriteSource final : public SuggestionSource {
public:
    void offer(SuggestionPass& pass) override;
};

// Catalogue sites: the frequently visited ones by the history's visits per host, and any whose
// title or address matches well.
class SiteSource final : public SuggestionSource {
public:
    explicit SiteSource(const std::shared_ptr<const PreparedHistorySnapshot>& history) : history_(history) {}
    void offer(SuggestionPass& pass) override;

private:
    // What the site rows need of a catalogue address.
    struct Facts {
        std::optional<Url> url;
        bool validWebAddress = false;
        // Qualifies as a frequent site (a bare https root address); its host without "www.".
        std::optional<std::string> frequentHost;
    };
    const Facts& facts(const std::string& address, const TopLevelDomains& domains);

    const std::shared_ptr<const PreparedHistorySnapshot>& history_;
    std::unordered_map<std::string, Facts> facts_;
};

// Sites a suggestion service gave moments ago, so they follow the typing at once.
class RemoteSiteSource final : public SuggestionSource {
public:
    static constexpr double answerLifetime = 300;  // seconds
    explicit RemoteSiteSource(const RemoteAnswers& answers) : answers_(answers) {}
    void offer(SuggestionPass& pass) override;

private:
    const RemoteAnswers& answers_;
};

// The typed text's own row: the address it names (or the open tab there), else a search, and
// "search instead" beside an address.
class TypedTextSource final : public SuggestionSource {
public:
    explicit TypedTextSource(const OpenTabRecords& records) : records_(records) {}
    void offer(SuggestionPass& pass) override;

private:
    const OpenTabRecords& records_;
};

// The rows of the background history match, scored for the pass's text.
std::vector<ScoredSuggestion> historyRows(const std::vector<HistorySuggestionMatch>& matches,
                                          RowTargets& targets, const SuggestionStore& store,
                                          const std::optional<std::string>& typedHost,
                                          const std::unordered_map<std::string, double>& learned,
                                          const TopLevelDomains& domains);

// The first rows of a suggestion service's answer, scored for the pass's text.
std::vector<ScoredSuggestion> remoteRows(const std::vector<Suggestion>& answer, std::size_t taken,
                                         RowTargets& targets, const SuggestionStore& store,
                                         const std::optional<std::string>& typedHost,
                                         const std::unordered_map<std::string, double>& learned,
                                         const TopLevelDomains& domains);

// The learned bonus of a row among `bonuses` (by destination key).
double learnedBonus(const std::unordered_map<std::string, double>& bonuses, const Suggestion& row,
                    const TopLevelDomains& domains);

}  // namespace mirl
