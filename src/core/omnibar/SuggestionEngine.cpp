#include "core/omnibar/SuggestionEngine.h"

#include <algorithm>
#include <cmath>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/omnibar/AddressRules.h"
#include "core/omnibar/PaletteMatching.h"
#include "core/omnibar/RemoteSuggestions.h"
#include "core/search/TopLevelDomains.h"
#include "core/search/WonderbarCommands.h"

namespace mirl {

namespace {

const std::vector<PreparedHistoryVisit> noVisits;

// The lower-cased host of a URL without one leading "www."; empty without one.
std::string rowHost(const std::optional<Url>& url) {
    if (!url || !url->host()) return {};
    return withoutLeadingWww(lowercased(*url->host()));
}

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

// A favourite's row; `detail` is shown unless it holds a saved split view.
Suggestion favoriteRow(const Favorite& favorite, std::string detail) {
    Suggestion row;
    row.id = "favorite-" + favorite.id.toString();
    row.title = favorite.title;
    row.detail = favorite.split ? "open saved split view" : std::move(detail);
    row.icon = MirlIcon::favorite;
    row.destination = favorite.address;
    if (favorite.split) row.savedSplitID = favorite.id;
    row.kind = SuggestionKind::favorite;
    return row;
}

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

Suggestion bookmarkRow(const Favorite& favorite) { return favoriteRow(favorite, "open bookmark"); }

// The fixed title and internal host a built-in page is matched under.
std::pair<std::string, std::string> pageMatchNames(BrowserPage page) {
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

std::string pageHostName(BrowserPage page) { return pageMatchNames(page).second; }

}  // namespace

// The lookup maps of one ranking pass, shared with its follow-up task, and the destination keys
// worked out during it (a row's key is asked for by the substitution and by the collector).
struct SuggestionEngine::PassMaps {
    std::unordered_map<std::string, SavedTab> pins;
    std::unordered_map<std::string, SuggestionOpenTab> openTabs;
    std::unordered_map<std::string, std::string> keys;

    const std::string& key(const std::string& destination, SuggestionKind kind,
                           const TopLevelDomains& domains) {
        std::string lookup = std::string(1, static_cast<char>('0' + static_cast<int>(kind))) + destination;
        auto found = keys.find(lookup);
        if (found == keys.end())
            found = keys.emplace(std::move(lookup), destinationKey(destination, kind, domains)).first;
        return found->second;
    }
    void rememberKey(const std::string& destination, SuggestionKind kind, std::string key) {
        keys.try_emplace(std::string(1, static_cast<char>('0' + static_cast<int>(kind))) + destination,
                         std::move(key));
    }
};

// Everything the follow-up task of one pass works with, taken when the pass ran.
struct SuggestionEngine::FollowUp {
    std::shared_ptr<CancellationToken> token = std::make_shared<CancellationToken>();
    std::optional<MainQueue::TaskID> timer;
    SuggestionStore* store = nullptr;
    Uuid generation;
    Date now;
    std::shared_ptr<const PreparedHistorySnapshot> history;
    LocalPageSearch::Query query;
    std::string matchKey;
    std::string text;
    std::optional<std::string> typedHost;
    std::vector<ScoredSuggestion> candidates;
    std::vector<Suggestion> phaseOne;
    std::optional<CacheKey> cacheKey;
    PassMaps maps;
    // Selection facts of the pass's rows, shared by every selection for this text.
    std::shared_ptr<RowSelectionMemo> memo = std::make_shared<RowSelectionMemo>();

    void cancel(MainQueue& queue) {
        token->cancel();
        if (timer) queue.cancel(*timer);
        timer.reset();
    }
};

SuggestionEngine::Fetch SuggestionEngine::defaultFetch(MainQueue& mainQueue) {
    return [&mainQueue](const Url& url, AssetTransfer::Completion completion) {
        data(url, fetchLimit, fetchTimeout, false, mainQueue, std::move(completion));
    };
}

SuggestionEngine::SuggestionEngine(MainQueue& mainQueue, BackgroundQueue& background, const Clock& clock,
                                   TopLevelDomains& domains, WonderbarChoices& choices, Fetch fetch,
                                   std::shared_ptr<WordEmbeddingSource> embedding)
    : mainQueue_(mainQueue),
      background_(background),
      clock_(clock),
      domains_(domains),
      choices_(choices),
      fetch_(fetch ? std::move(fetch) : defaultFetch(mainQueue)),
      semanticWorker_(std::make_shared<LocalPageSearch::SemanticWorker>(std::move(embedding))),
      prepared_(std::make_shared<PreparedHistorySnapshot>()) {
    tldObserver_ = domains_.changes().connect([this] { onTopLevelDomainsChanged(); });
}

SuggestionEngine::~SuggestionEngine() {
    *alive_ = false;
    tldObserver_.disconnect();
    cancelTask();
    if (semanticTask_) semanticTask_->cancel();
    if (historyPreparationTask_) historyPreparationTask_->cancel();
}

void SuggestionEngine::onTopLevelDomainsChanged() {
    if (!currentStore_) return;
    cache_.clear();
    update(previousQuery_, *currentStore_, false);
}

void SuggestionEngine::cancelTask() {
    if (task_) task_->cancel(mainQueue_);
}

void SuggestionEngine::replaceTask(std::shared_ptr<FollowUp> task) {
    cancelTask();
    task_ = std::move(task);
}

void SuggestionEngine::suspend() {
    currentStore_ = nullptr;
    if (semanticTask_) semanticTask_->cancel();
    semanticTask_.reset();
    semanticQuery_.reset();
    cancelTask();
    task_.reset();
    generation_ = Uuid::make();
    remoteLoading = false;
    localSearching = false;
    if (openTabProfileIsPrivate_) {
        preparedOpenTabs_.clear();
        openTabProfileID_.reset();
    }
}

bool SuggestionEngine::profileIsPrivate(const SuggestionStore& store) const {
    const Profile* profile = store.profile(store.selectedProfileID());
    return profile && profile->privateMode;
}

std::size_t SuggestionEngine::selectedIndex() const {
    const auto& rows = suggestions.get();
    if (!selectedID.get()) return 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == *selectedID.get()) return i;
    }
    return 0;
}

std::optional<Suggestion> SuggestionEngine::submission(std::string_view text,
                                                       const std::optional<Uuid>& profileID,
                                                       const std::optional<Suggestion>& preferring) const {
    if (!isCurrent(text, profileID)) return std::nullopt;
    const auto& rows = suggestions.get();
    if (preferring) {
        for (const auto& row : rows) {
            if (row.id == preferring->id) return row;
        }
        return std::nullopt;
    }
    if (publishedQuery_ != text && !explicitSelection_) return std::nullopt;
    std::size_t index = selectedIndex();
    if (index >= rows.size()) return std::nullopt;
    return rows[index];
}

// ---- learned choices ----

double SuggestionEngine::learnedBoost(const Suggestion& row, std::string_view key,
                                      const Uuid& profileID) const {
    if (key.empty()) return 0;
    return choices_.bonus(profileID, key, destinationKey(row.destination, row.kind, domains_));
}

std::unordered_map<std::string, double> SuggestionEngine::learnedBonuses(const Uuid& profileID,
                                                                         const std::string& key) const {
    std::unordered_map<std::string, double> bonuses;
    if (key.empty()) return bonuses;
    for (const auto& choice : choices_.choices()) {
        if (choice.profile == profileID && choice.query == key && !bonuses.contains(choice.destination)) {
            bonuses.emplace(choice.destination, choices_.bonus(profileID, key, choice.destination));
        }
    }
    return bonuses;
}

double SuggestionEngine::learnedBonus(const std::unordered_map<std::string, double>& bonuses,
                                      const Suggestion& row) const {
    // Most texts have no learned choice, which spares computing the row's destination key.
    if (bonuses.empty()) return 0;
    auto found = bonuses.find(destinationKey(row.destination, row.kind, domains_));
    return found == bonuses.end() ? 0 : found->second;
}

void SuggestionEngine::recordChoice(const Suggestion& row, std::string_view query,
                                    const SuggestionStore& store) {
    if (parseWonderbarInput(query)) return;
    if (row.command || row.closedTabID) return;
    if (profileIsPrivate(store)) return;
    if (row.id == "input" || row.id == "search-input") return;
    if (query.empty() || characterCount(query) > 80) return;
    if (query.find('@') != std::string_view::npos || query.find("://") != std::string_view::npos) return;
    std::string key = lowercased(trimmedWhitespaceAndNewlines(query));
    if (characterCount(key) < 2) return;
    choices_.record(store.selectedProfileID(), key, destinationKey(row.destination, row.kind, domains_));
}

// ---- publishing ----

void SuggestionEngine::publish(const std::vector<Suggestion>& rows, bool keepingSelection) {
    const auto& selection = selectedID.get();
    auto contains = [&](const std::vector<Suggestion>& list, const std::optional<std::string>& id) {
        return id && std::any_of(list.begin(), list.end(), [&](const Suggestion& r) { return r.id == *id; });
    };
    if (keepingSelection && keyboardSelection.get() && !rows.empty() && contains(rows, selection)) {
        std::vector<Suggestion> merged;
        for (const auto& shown : suggestions.get()) {
            auto fresh =
                std::find_if(rows.begin(), rows.end(), [&](const Suggestion& r) { return r.id == shown.id; });
            if (fresh != rows.end()) merged.push_back(*fresh);
        }
        for (const auto& row : rows) {
            if (!std::any_of(merged.begin(), merged.end(),
                             [&](const Suggestion& m) { return m.id == row.id; })) {
                merged.push_back(row);
            }
        }
        suggestions.setIfChanged(std::move(merged));
        publishedQuery_ = previousQuery_;
        return;
    }
    if (!contains(rows, selection)) {
        keyboardSelection.setIfChanged(false);
        explicitSelection_ = false;
    }
    std::optional<std::string> kept = selectedID.get();
    suggestions.setIfChanged(rows);
    publishedQuery_ = previousQuery_;
    std::optional<std::string> next;
    if (explicitSelection_ && contains(rows, kept)) {
        next = kept;
    } else if (!rows.empty()) {
        next = rows.front().id;
    }
    selectedID.setIfChanged(std::move(next));
}

void SuggestionEngine::select(std::ptrdiff_t index) {
    const auto& rows = suggestions.get();
    std::optional<std::string> id;
    if (index >= 0 && static_cast<std::size_t>(index) < rows.size())
        id = rows[static_cast<std::size_t>(index)].id;
    selectedID.setIfChanged(std::move(id));
    explicitSelection_ = true;
}

void SuggestionEngine::moveSelection(std::ptrdiff_t delta) {
    auto n = static_cast<std::ptrdiff_t>(suggestions->size());
    if (n == 0) return;
    std::ptrdiff_t index = ((static_cast<std::ptrdiff_t>(selectedIndex()) + delta) % n + n) % n;
    select(index);
    keyboardSelection.setIfChanged(true);
}

// ---- field helpers ----

namespace {

// The candidate continued after the typed text, when it begins with it case-insensitively.
std::optional<std::string> continuation(std::string_view typed, std::string_view candidate) {
    std::string lowerTyped = lowercased(typed);
    std::string lowerCandidate = lowercased(candidate);
    std::size_t typedCount = characterCount(typed);
    if (!lowerCandidate.starts_with(lowerTyped) || typedCount >= characterCount(candidate))
        return std::nullopt;
    return std::string(typed) + dropCharacters(candidate, typedCount);
}

}  // namespace

std::optional<std::string> SuggestionEngine::inlineCompletion(std::string_view text) const {
    if (parseWonderbarInput(text)) return std::nullopt;
    if (publishedQuery_ != text || text.empty()) return std::nullopt;
    const auto& rows = suggestions.get();
    std::size_t index = selectedIndex();
    if (index >= rows.size()) return std::nullopt;
    const Suggestion* row = &rows[index];
    if (row->kind == SuggestionKind::page) return continuation(text, row->destination);
    if (auto search = suggestionSearchQuery(*row, domains_)) return continuation(text, *search);
    if (row->kind == SuggestionKind::search) {
        if (!explicitSelection_ && row->id == "input") {
            for (const auto& other : rows) {
                if (other.kind == SuggestionKind::search && other.id != "input" &&
                    continuation(text, other.title)) {
                    row = &other;
                    break;
                }
            }
        }
        return continuation(text, row->title);
    }
    if (row->savedSplitID) return std::nullopt;
    if (text.find(' ') != std::string_view::npos) return std::nullopt;
    auto url = resolveAddressInput(row->destination, SearchEngine::google, std::nullopt, domains_);
    if (!url) return std::nullopt;
    std::string display = displayAddress(url);
    std::string withoutWww = display;
    for (std::size_t at = withoutWww.find("www."); at != std::string::npos;
         at = withoutWww.find("www.", at)) {
        withoutWww.erase(at, 4);
    }
    for (const auto& candidate : {url->absoluteString(), display, withoutWww}) {
        if (auto completed = continuation(text, candidate)) return completed;
    }
    auto host = hostFromTypedAddress(text);
    if (!host) return std::nullopt;
    std::string shown = lowercased(display.starts_with("www.") ? display.substr(4) : display);
    if (shown.starts_with(*host) && characterCount(*host) < characterCount(shown)) {
        return std::string(text) + dropCharacters(shown, characterCount(*host));
    }
    return std::nullopt;
}

std::optional<std::string> SuggestionEngine::fieldText(std::string_view text) const {
    if (parseWonderbarInput(text)) return std::nullopt;
    const auto& rows = suggestions.get();
    std::size_t index = selectedIndex();
    if (index >= rows.size()) return std::nullopt;
    const Suggestion& row = rows[index];
    bool placeKind = row.kind == SuggestionKind::tab || row.kind == SuggestionKind::history ||
                     row.kind == SuggestionKind::favorite || row.kind == SuggestionKind::site;
    if (publishedQuery_ == text && !text.empty() && row.id != "input" &&
        !suggestionSearchQuery(row, domains_) && placeKind) {
        std::string title = suggestionDisplayTitle(row, domains_);
        if (!title.empty()) return title;
    }
    if (explicitSelection_ && !inlineCompletion(text)) return suggestionFieldText(row, domains_);
    return std::nullopt;
}

std::optional<std::string> SuggestionEngine::emptyStateText(std::string_view text,
                                                            const SuggestionStore& store) const {
    if (!suggestions->empty()) return std::nullopt;
    if (!isCurrent(text, store.selectedProfileID())) return std::nullopt;
    auto input = parseWonderbarInput(text);
    if (!input) return std::nullopt;
    switch (input->kind) {
        case WonderbarInput::Kind::command:
            return "no matching commands";
        case WonderbarInput::Kind::scopeCompletion:
            return "no matching search scopes";
        case WonderbarInput::Kind::scoped:
            break;
    }
    switch (*input->scope) {
        case WonderbarScope::history:
            if (profileIsPrivate(store)) return "private sessions don’t save history";
            if (localSearching.get()) return "searching history…";
            if (preparedHistoryGeneration_ == historyGeneration_) return "no matching visits";
            return "loading history…";
        case WonderbarScope::bookmarks:
            return localSearching.get() ? "searching bookmarks…" : "no matching bookmarks";
        case WonderbarScope::closed:
            if (profileIsPrivate(store)) return "private sessions don’t keep searchable closed tabs";
            return "no matching closed tabs";
        case WonderbarScope::tabs:
            return "no matching open tabs";
    }
    return std::nullopt;
}

// ---- source rows ----

PreparedOpenTab SuggestionEngine::preparedOpenTab(const SuggestionOpenTab& tab, const Uuid& profileID,
                                                  const std::string& address) const {
    if (openTabProfileID_ == profileID) {
        if (auto found = preparedOpenTabs_.find(tab.id); found != preparedOpenTabs_.end() &&
                                                         found->second.title == tab.displayTitle &&
                                                         found->second.address == address) {
            return found->second;
        }
    }
    return PreparedOpenTab(tab.displayTitle, address, domains_);
}

Suggestion SuggestionEngine::substitute(const Suggestion& row, PassMaps& maps,
                                        const SuggestionStore& store) const {
    if (row.savedSplitID || row.kind == SuggestionKind::search || row.kind == SuggestionKind::page)
        return row;
    if (maps.pins.empty() && maps.openTabs.empty()) return row;
    const std::string& key = maps.key(row.destination, row.kind, domains_);
    if (auto pin = maps.pins.find(key); pin != maps.pins.end()) {
        const auto& address = pin->second.pinnedAddress ? pin->second.pinnedAddress : pin->second.address;
        if (address) return pinnedRow(pin->second, *address);
    }
    if (auto tab = maps.openTabs.find(key); tab != maps.openTabs.end() && tab->second.url) {
        return openTabRow(tab->second, tab->second.url->absoluteString(), store.windowID());
    }
    return row;
}

double SuggestionEngine::typedHostBonus(const std::optional<Url>& url, const Suggestion& row,
                                        const std::optional<std::string>& typedHost) const {
    if (!typedHost || row.kind == SuggestionKind::search || row.kind == SuggestionKind::page) return 0;
    if (!url || !isValidWebAddress(*url, domains_)) return 0;
    if (!rowHost(url).starts_with(*typedHost)) return 0;
    if (suggestionSearchQuery(row, domains_)) return 0;
    return 160;
}

// ---- the ranking pass ----

void SuggestionEngine::update(const std::string& query, SuggestionStore& store, bool keepingSelection) {
    currentStore_ = &store;
    const Uuid selectedProfile = store.selectedProfileID();
    const Profile* profile = store.profile(selectedProfile);
    const bool isPrivate = profile && profile->privateMode;
    if (!isPrivate) choices_.choices();

    if (query != previousQuery_ || profileID_ != selectedProfile) {
        selectedID.setIfChanged(std::nullopt);
        previousQuery_ = query;
        profileID_ = selectedProfile;
        explicitSelection_ = false;
        keyboardSelection.setIfChanged(false);
    }

    cancelTask();
    if (semanticTask_) semanticTask_->cancel();
    remoteLoading.setIfChanged(false);
    localSearching.setIfChanged(false);
    generation_ = Uuid::make();
    const Uuid generation = generation_;

    const std::string trimmed(trimmedWhitespaceAndNewlines(query));
    if (auto input = parseWonderbarInput(query)) {
        if (input->kind == WonderbarInput::Kind::scoped)
            startSemanticSearch(input->text, query, store, generation);
        paletteSuggestions(*input, store, generation, keepingSelection);
        return;
    }

    const std::optional<std::string> typedHost = hostFromTypedAddress(trimmed);
    const std::string matchKey = typedHost ? *typedHost : lowercased(trimmed);
    LocalPageSearch::Query fresh;
    const LocalPageSearch::Query& preparedQuery = matchingQuery(matchKey, fresh);
    const bool keyEmpty = matchKey.empty();
    if (!typedHost) startSemanticSearch(matchKey, query, store, generation);
    prepareHistory(store);

    const BrowserPreferences& preferences = store.preferences();
    const std::vector<SuggestionOpenTab> openTabs = store.openTabs(selectedProfile);
    PassMaps maps;
    if (profile && profile->pinShortcuts) {
        for (const auto& pin : *profile->pinShortcuts) {
            const auto& address = pin.pinnedAddress ? pin.pinnedAddress : pin.address;
            if (!address) continue;
            maps.pins.try_emplace(destinationKey(*address, SuggestionKind::tab, domains_), pin);
        }
    }
    const auto learned = isPrivate ? std::unordered_map<std::string, double>{}
                                   : learnedBonuses(selectedProfile, lowercased(trimmed));

    RowCollector collector(
        collectorCapacity, [&](const Suggestion& row) { return substitute(row, maps, store); },
        [&](const Suggestion& row) {
            if (row.savedSplitID) return "saved-split:" + row.savedSplitID->toString();
            return maps.key(row.destination, row.kind, domains_);
        });
    std::vector<ScoredSuggestion> pageRows;

    // Offering a row: the learned bonus, the typed-host bonus, then the collector.
    auto offer = [&](const Suggestion& row, double base, const std::optional<Url>& url) {
        double score = base + learnedBonus(learned, row) + typedHostBonus(url, row, typedHost);
        collector.insert(score, [&] { return row; });
    };
    auto parsedURL = [&](const Suggestion& row) -> std::optional<Url> {
        if (!typedHost || row.kind == SuggestionKind::search || row.kind == SuggestionKind::page)
            return std::nullopt;
        return Url::parse(row.destination);
    };

    // Built-in pages.
    for (BrowserPage page : allBrowserPages()) {
        if (page == BrowserPage::ask && !preferences.effectiveAiFeaturesEnabled()) continue;
        auto [matchTitle, host] = pageMatchNames(page);
        auto match = textScore(scoredText(matchTitle, "mirl://" + host), matchKey, preparedQuery);
        if (!match) continue;
        Suggestion row;
        row.id = std::string("page-") + toString(page);
        row.title = title(page);
        row.detail = address(page);
        row.icon = pageIcon(page);
        row.destination = address(page);
        row.kind = SuggestionKind::page;
        double score;
        if (!keyEmpty) {
            score = *match + (matchKey.starts_with("mirl:") ? 40 : 0);
        } else {
            score = page == BrowserPage::history ? 10 : page == BrowserPage::downloads ? 9 : -20;
        }
        offer(row, score, std::nullopt);
        if (!keyEmpty || page == BrowserPage::history || page == BrowserPage::downloads) {
            pageRows.push_back({row, score});
        }
    }

    // Pinned shortcuts.
    if (profile && profile->pinShortcuts) {
        for (const auto& pin : *profile->pinShortcuts) {
            const auto& address = pin.pinnedAddress ? pin.pinnedAddress : pin.address;
            if (!address) continue;
            auto match =
                textScore(scoredText(pin.pinnedTitle.value_or(pin.title), *address), matchKey, preparedQuery);
            if (!match) continue;
            Suggestion row = pinnedRow(pin, *address);
            offer(row, *match + (keyEmpty ? 30 : 45), parsedURL(row));
        }
    }

    // Open tabs.
    std::unordered_map<Uuid, PreparedOpenTab> prepared;
    prepared.reserve(openTabs.size());
    for (const auto& tab : openTabs) {
        if (!tab.url) continue;
        const std::string& address = tab.url->absoluteString();
        auto record = prepared.find(tab.id);
        if (record == prepared.end()) {
            // An unchanged tab's record moves over instead of being copied or made again.
            auto earlier = openTabProfileID_ == selectedProfile ? preparedOpenTabs_.find(tab.id)
                                                                : preparedOpenTabs_.end();
            if (earlier != preparedOpenTabs_.end() && earlier->second.title == tab.displayTitle &&
                earlier->second.address == address) {
                record = prepared.emplace(tab.id, std::move(earlier->second)).first;
                preparedOpenTabs_.erase(earlier);
            } else {
                record = prepared.emplace(tab.id, PreparedOpenTab(tab.displayTitle, address, domains_)).first;
            }
        }
        maps.openTabs.try_emplace(record->second.canonicalAddress, tab);
        maps.rememberKey(address, SuggestionKind::tab, record->second.canonicalAddress);
        auto match = record->second.match(preparedQuery);
        if (!match) continue;
        double score = *match + (keyEmpty ? 25 : 40);
        if (auto found = learned.find(record->second.canonicalAddress); found != learned.end())
            score += found->second;
        if (typedHost && isValidWebAddress(*tab.url, domains_) && rowHost(tab.url).starts_with(*typedHost) &&
            !googleSearchQuery(tab.url)) {
            score += 160;
        }
        collector.insert(score, [&] { return openTabRow(tab, address, store.windowID()); });
    }
    preparedOpenTabs_ = std::move(prepared);
    openTabProfileID_ = selectedProfile;
    openTabProfileIsPrivate_ = isPrivate;

    // Favourites.
    if (profile) {
        for (const auto& favorite : profile->favorites) {
            auto match = textScore(scoredText(favorite.title, favoriteSearchAddress(favorite)), matchKey,
                                   preparedQuery);
            if (!match) continue;
            Suggestion row = favoriteRow(
                favorite, "favorite – " + displayAddressWithoutQuery(Url::parse(favorite.address)));
            offer(row, *match + (keyEmpty ? 65 : 35), parsedURL(row));
        }
    }

    // Frequent and catalogue sites.
    std::string siteText = matchKey;
    if (siteText.starts_with("https://")) {
        siteText.erase(0, 8);
    } else if (siteText.starts_with("http://")) {
        siteText.erase(0, 7);
    }
    const auto& catalogue = store.popularSites();
    if (siteText.find_first_of("/?#@: ") == std::string::npos) {
        for (const auto& site : catalogue) {
            const CatalogueFacts& facts = catalogueFacts(site.address);
            if (!facts.frequentHost) continue;
            const std::string& host = *facts.frequentHost;
            auto counted = prepared_->hostVisits.find(host);
            std::int64_t visits = counted == prepared_->hostVisits.end() ? 0 : counted->second;
            if (visits < 3) continue;
            double base;
            if (siteText.empty()) {
                base = 25;
            } else if (host.starts_with(siteText)) {
                base = 145;
            } else if (scoredText(site.title, site.address).lowerTitle.starts_with(siteText)) {
                base = 125;
            } else {
                continue;
            }
            Suggestion row = siteRow("frequent-site-", site);
            offer(row, base + std::min(5 * std::log2(static_cast<double>(visits)), 22.0), facts.url);
        }
    }
    if (!keyEmpty) {
        for (const auto& site : catalogue) {
            const CatalogueFacts& facts = catalogueFacts(site.address);
            if (!facts.validWebAddress) continue;
            auto match = textScore(scoredText(site.title, site.address), matchKey, preparedQuery);
            if (!match || *match < 100) continue;
            Suggestion row = siteRow("site-", site);
            offer(row, *match - 12, facts.url);
        }
    }

    // Remote sites fetched moments ago follow the typing at once.
    const Date now = clock_.now();
    if (!keyEmpty && typedHost && !isPrivate && preferences.effectiveRemoteSites()) {
        for (const auto& [key, cached] : cache_) {
            if (key.profile != selectedProfile || !key.sites ||
                key.provider != preferences.effectiveSuggestionProvider() ||
                now.secondsSince(cached.date) >= cacheLifetime) {
                continue;
            }
            for (const auto& row : cached.values) {
                if (row.kind != SuggestionKind::site) continue;
                auto url = suggestionURL(row, domains_);
                if (!isValidWebAddress(url, domains_) || !rowHost(url).starts_with(*typedHost)) continue;
                offer(row, 120, parsedURL(row));
            }
        }
    }

    // The typed text's own row.
    std::optional<ScoredSuggestion> inputRow;
    if (!keyEmpty) {
        const SuggestionOpenTab* target = nullptr;
        if (trimmed.find("://") == std::string::npos && !containsWhitespaceOrNewline(trimmed)) {
            auto typed = Url::parse("https://" + trimmed);
            if (typed && typed->host() && !typed->hasUserInfo()) {
                std::string key = destinationKey(typed->absoluteString(), SuggestionKind::tab, domains_);
                for (const auto& tab : openTabs) {
                    auto record = preparedOpenTabs_.find(tab.id);
                    if (record != preparedOpenTabs_.end() && record->second.canonicalDisplayAddress == key) {
                        target = &tab;
                        break;
                    }
                }
            }
        }
        std::optional<Url> resolved;
        if (target && target->url) {
            resolved = target->url;
        } else {
            resolved =
                resolveAddressInput(trimmed, store.omnibarOriginalURL(), preferences.effectiveSearchEngine(),
                                    preferences.customSearchTemplate, domains_);
        }
        if (!target && resolved) {
            auto found =
                maps.openTabs.find(destinationKey(resolved->absoluteString(), SuggestionKind::tab, domains_));
            if (found != maps.openTabs.end()) target = &found->second;
        }
        const bool notPage = !resolved || !browserPageFromInternalURL(*resolved);
        const auto searchAddress =
            searchURL(preferences.effectiveSearchEngine(), trimmed, preferences.customSearchTemplate);
        const bool isAddress = resolved != searchAddress && (target || isValidWebAddress(resolved, domains_));
        std::string searchDestination =
            resolved == searchAddress ? trimmed : (searchAddress ? searchAddress->absoluteString() : trimmed);
        double searchScore = searchDestination.find('.') != std::string::npos &&
                                     !containsWhitespaceOrNewline(searchDestination)
                                 ? 200
                                 : 70;
        if (notPage) {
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
            Suggestion substituted = substitute(row, maps, store);
            offer(substituted, score, parsedURL(substituted));
            inputRow = ScoredSuggestion{substituted, substituted.kind == SuggestionKind::site ? 200.0 : 70.0};
            if (isAddress && searchAddress) {
                Suggestion instead;
                instead.id = "search-input";
                instead.title = trimmed;
                instead.detail = "search instead";
                instead.icon = MirlIcon::search;
                instead.destination = searchAddress->absoluteString();
                instead.kind = SuggestionKind::search;
                offer(instead, 199, std::nullopt);
            }
        }
    }

    std::vector<ScoredSuggestion> candidates = pageRows;
    for (auto& row : collector.rows()) candidates.push_back(std::move(row));
    if (inputRow) candidates.push_back(*inputRow);
    auto memo = std::make_shared<RowSelectionMemo>();
    publish(selectRows(candidates, trimmed, typedHost, domains_, memo.get()), keepingSelection);

    // Remote suggestions are wanted for text that reads as a search.
    std::optional<CacheKey> cacheKey;
    std::size_t length = characterCount(trimmed);
    if (length >= 2 && length <= 200 && !isPrivate &&
        (preferences.googleSuggestions || preferences.effectiveRemoteSites()) &&
        trimmed.find_first_of("/:@.") == std::string::npos) {
        auto searched = resolveAddressInput(trimmed, SearchEngine::google, std::nullopt, domains_);
        auto googleSearch = searchURL(SearchEngine::google, "x", std::nullopt);
        if (searched && googleSearch && searched->host() == googleSearch->host()) {
            cacheKey =
                CacheKey{selectedProfile, trimmed, preferences.googleSuggestions,
                         preferences.effectiveRemoteSites(), preferences.effectiveSuggestionProvider()};
        }
    }

    auto task = std::make_shared<FollowUp>();
    task->store = &store;
    task->generation = generation;
    task->now = now;
    task->history = prepared_;
    task->query = preparedQuery;
    task->matchKey = matchKey;
    task->text = trimmed;
    task->typedHost = typedHost;
    task->candidates = std::move(candidates);
    task->cacheKey = cacheKey;
    task->maps = std::move(maps);
    task->memo = std::move(memo);
    replaceTask(task);
    runHistoryMatching(std::move(task));
}

const ScoredText& SuggestionEngine::scoredText(const std::string& title, const std::string& address) {
    if (scoredTexts_.size() > 10'000) scoredTexts_.clear();
    std::string key = title + '\n' + address;
    auto found = scoredTexts_.find(key);
    if (found == scoredTexts_.end())
        found = scoredTexts_.emplace(std::move(key), ScoredText(title, address)).first;
    return found->second;
}

const SuggestionEngine::CatalogueFacts& SuggestionEngine::catalogueFacts(const std::string& address) {
    if (auto found = catalogueFacts_.find(address); found != catalogueFacts_.end()) return found->second;
    if (catalogueFacts_.size() > 10'000) catalogueFacts_.clear();
    CatalogueFacts facts;
    facts.url = Url::parse(address);
    facts.validWebAddress = isValidWebAddress(facts.url, domains_);
    const auto& url = facts.url;
    if (url && facts.validWebAddress && url->scheme() == "https" && !url->hasUserInfo() && !url->port() &&
        (url->path().empty() || url->path() == "/") && !url->query() && !url->fragment() && url->host()) {
        facts.frequentHost = rowHost(url);
    }
    return catalogueFacts_.emplace(address, std::move(facts)).first->second;
}

const LocalPageSearch::Query& SuggestionEngine::matchingQuery(const std::string& text,
                                                              LocalPageSearch::Query& fresh) const {
    if (semanticQuery_ && semanticQuery_->first == text) return semanticQuery_->second;
    fresh = LocalPageSearch::Query(text);
    return fresh;
}

bool SuggestionEngine::isCurrentTask(const FollowUp& task) const {
    return !task.token->isCancelled() && generation_ == task.generation && currentStore_ == task.store;
}

// ---- history matching ----

void SuggestionEngine::runHistoryMatching(std::shared_ptr<FollowUp> task) {
    std::weak_ptr<bool> alive = alive_;
    background_.run([this, &queue = mainQueue_, alive, task] {
        auto matches =
            HistorySuggestionWork::match(task->history->rows, task->history->addressVisits, task->query,
                                         task->matchKey.empty(), task->now, historyMatchLimit, *task->token);
        queue.post([this, alive, task, matches = std::move(matches)]() mutable {
            auto engine = alive.lock();
            if (!engine || !*engine) return;
            finishHistoryMatching(std::move(task), std::move(matches));
        });
    });
}

void SuggestionEngine::finishHistoryMatching(std::shared_ptr<FollowUp> task,
                                             std::vector<HistorySuggestionMatch> matches) {
    if (!isCurrentTask(*task)) return;
    SuggestionStore& store = *task->store;
    const Uuid selectedProfile = store.selectedProfileID();
    if (profileID_ != selectedProfile) return;
    const auto learned = profileIsPrivate(store) ? std::unordered_map<std::string, double>{}
                                                 : learnedBonuses(selectedProfile, lowercased(task->text));
    for (const auto& match : matches) {
        Suggestion row = substitute(historyRow(match), task->maps, store);
        double score = match.score + learnedBonus(learned, row);
        if (task->typedHost) {
            auto url = Url::parse(match.visit.address);
            if (isValidWebAddress(url, domains_) && rowHost(url).starts_with(*task->typedHost) &&
                !suggestionSearchQuery(row, domains_)) {
                score += 160;
            }
        }
        task->candidates.push_back({std::move(row), score});
    }
    task->phaseOne = selectRows(task->candidates, task->text, task->typedHost, domains_, task->memo.get());
    publish(task->phaseOne, true);
    if (task->cacheKey) runRemoteSuggestions(std::move(task));
}

// ---- remote suggestions ----

void SuggestionEngine::pruneCache() {
    Date now = clock_.now();
    std::erase_if(cache_,
                  [&](const auto& entry) { return now.secondsSince(entry.second.date) >= cacheLifetime; });
}

std::vector<ScoredSuggestion> SuggestionEngine::remoteRows(FollowUp& task,
                                                           const std::vector<Suggestion>& parsed) const {
    const SuggestionStore& store = *task.store;
    const auto learned = learnedBonuses(store.selectedProfileID(), lowercased(task.text));
    std::vector<ScoredSuggestion> rows;
    for (std::size_t i = 0; i < parsed.size() && i < remoteRowsTaken; ++i) {
        Suggestion row = substitute(parsed[i], task.maps, store);
        if (row.kind == SuggestionKind::search) {
            row.detail = std::string(title(store.preferences().effectiveSearchEngine())) + " search";
        }
        double base;
        if (row.kind == SuggestionKind::site) {
            base = 156 - 4.0 * static_cast<double>(i);
            if (task.typedHost && rowHost(suggestionURL(row, domains_)).starts_with(*task.typedHost))
                base += 160;
        } else {
            base = 125 - 4.0 * static_cast<double>(i);
        }
        double score = base + learnedBonus(learned, row);
        rows.push_back({std::move(row), score});
    }
    return rows;
}

void SuggestionEngine::runRemoteSuggestions(std::shared_ptr<FollowUp> task) {
    if (auto found = cache_.find(*task->cacheKey); found != cache_.end()) {
        if (clock_.now().secondsSince(found->second.date) < cacheLifetime) {
            auto candidates = task->candidates;
            for (auto& row : remoteRows(*task, found->second.values)) candidates.push_back(std::move(row));
            publish(
                selectRows(std::move(candidates), task->text, task->typedHost, domains_, task->memo.get()),
                true);
            if (clock_.now().secondsSince(found->second.date) < noRefetchAge) return;
        }
    }
    std::weak_ptr<bool> alive = alive_;
    task->timer = mainQueue_.postAfter(remoteDelay, [this, alive, task] {
        auto engine = alive.lock();
        if (!engine || !*engine) return;
        task->timer.reset();
        sendRemoteRequest(task);
    });
}

void SuggestionEngine::sendRemoteRequest(std::shared_ptr<FollowUp> task) {
    if (!isCurrentTask(*task)) return;
    remoteLoading.setIfChanged(true);
    std::weak_ptr<bool> alive = alive_;
    fetch_(suggestionURL(task->cacheKey->provider, task->text), [this, alive, task](AssetResult result) {
        auto engine = alive.lock();
        if (!engine || !*engine) return;
        finishRemoteRequest(task, result);
    });
}

void SuggestionEngine::finishRemoteRequest(std::shared_ptr<FollowUp> task, const AssetResult& result) {
    if (!result.succeeded()) {
        if (isCurrentTask(*task)) {
            publish(task->phaseOne, true);
            remoteLoading.setIfChanged(false);
        }
        return;
    }
    const CacheKey& key = *task->cacheKey;
    auto parsed = parseRemoteSuggestions(result.value(), key.provider, key.searches, key.sites, domains_);
    if (!isCurrentTask(*task)) return;
    if (task->store->selectedProfileID() != key.profile || profileIsPrivate(*task->store)) return;

    pruneCache();
    if (cache_.size() >= cacheCapacity) {
        auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
            return a.second.date < b.second.date;
        });
        cache_.erase(oldest);
    }
    cache_.insert_or_assign(key, Cached{clock_.now(), parsed});

    auto candidates = task->candidates;
    for (auto& row : remoteRows(*task, parsed)) candidates.push_back(std::move(row));
    publish(selectRows(std::move(candidates), task->text, task->typedHost, domains_, task->memo.get()), true);
    remoteLoading.setIfChanged(false);
}

// ---- history preparation ----

void SuggestionEngine::prepareHistory(SuggestionStore& store) {
    const Uuid p = store.selectedProfileID();
    const Profile* profile = store.profile(p);
    static const std::vector<Visit> none;
    const std::vector<Visit>& visits = profile && !profile->privateMode ? profile->history : none;
    HistorySignature signature{p, static_cast<std::int64_t>(visits.size()), std::nullopt, std::nullopt,
                               std::nullopt};
    if (!visits.empty()) {
        signature.firstID = visits.front().id;
        signature.firstDate = visits.front().date;
        signature.lastID = visits.back().id;
    }
    if (historySignature_ == signature) return;
    historySignature_ = signature;
    historyGeneration_ = Uuid::make();
    const Uuid g = historyGeneration_;
    if (historyPreparationTask_) historyPreparationTask_->cancel();
    historyPreparations_ += 1;

    // Rows are reused only within one profile; another profile's tables go at once.
    if (preparedProfileID_ != p) prepared_ = std::make_shared<PreparedHistorySnapshot>();
    std::shared_ptr<const PreparedHistorySnapshot> reuse = prepared_;
    auto token = std::make_shared<CancellationToken>();
    historyPreparationTask_ = token;
    std::weak_ptr<bool> alive = alive_;
    SuggestionStore* window = &store;
    background_.run(
        [this, &queue = mainQueue_, alive, token, visits = visits, reuse, signature, p, g, window]() mutable {
            auto snapshot = std::make_shared<PreparedHistorySnapshot>(
                HistorySuggestionWork::prepare(std::move(visits), reuse.get(), *token));
            queue.post([this, alive, token, snapshot, signature, p, g, window] {
                auto engine = alive.lock();
                if (!engine || !*engine || token->isCancelled()) return;
                if (historySignature_ != signature) return;
                preparedProfileID_ = p;
                preparedHistoryGeneration_ = g;
                // Freeing a large history takes a while: the old tables go on the background queue.
                background_.run([old = std::exchange(prepared_, snapshot)]() mutable { old.reset(); });
                historyRowsPrepared_ += snapshot->rowsPrepared;
                if (historyPreparationTask_ == token) historyPreparationTask_.reset();
                if (currentStore_ == window && profileID_ == p) update(previousQuery_, *window, false);
            });
        });
}

// ---- semantic expansion ----

void SuggestionEngine::startSemanticSearch(const std::string& text, const std::string& query,
                                           SuggestionStore& store, const Uuid& generation) {
    if (semanticQuery_ && semanticQuery_->first == text) return;
    if (characterCount(text) > 200) return;
    if (!LocalPageSearch::Query::hasSemanticTerms(text)) return;
    auto token = std::make_shared<CancellationToken>();
    semanticTask_ = token;
    std::weak_ptr<bool> alive = alive_;
    const Uuid profile = store.selectedProfileID();
    SuggestionStore* window = &store;
    background_.run([this, &queue = mainQueue_, alive, token, worker = semanticWorker_, text, query, profile,
                     window, generation] {
        auto expanded = std::make_shared<LocalPageSearch::Query>(worker->relatedTerms(text, *token));
        queue.post([this, alive, token, expanded, text, query, profile, window, generation] {
            auto engine = alive.lock();
            if (!engine || !*engine || token->isCancelled()) return;
            if (currentStore_ != window || generation_ != generation ||
                window->selectedProfileID() != profile || previousQuery_ != query) {
                return;
            }
            if (semanticTask_ == token) semanticTask_.reset();
            semanticQuery_ = std::make_pair(text, *expanded);
            if (expanded->terms == LocalPageSearch::Query(text).terms) return;
            update(query, *window, true);
        });
    });
}

// ---- the palette ----

void SuggestionEngine::publishTopSix(std::vector<ScoredSuggestion> scored, bool keepingSelection) {
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredSuggestion& a, const ScoredSuggestion& b) { return a.score > b.score; });
    std::vector<Suggestion> rows;
    for (std::size_t i = 0; i < scored.size() && i < maximumSuggestionRows; ++i)
        rows.push_back(scored[i].row);
    publish(rows, keepingSelection);
}

void SuggestionEngine::paletteSuggestions(const WonderbarInput& input, SuggestionStore& store,
                                          const Uuid& generation, bool keepingSelection) {
    (void)generation;
    const Uuid selectedProfile = store.selectedProfileID();
    const Profile* profile = store.profile(selectedProfile);
    switch (input.kind) {
        case WonderbarInput::Kind::command: {
            std::vector<ScoredSuggestion> scored;
            for (auto& row : store.paletteCommands()) {
                if (auto score = wonderbarItemMatches(row, input.text))
                    scored.push_back({std::move(row), *score});
            }
            publishTopSix(std::move(scored), keepingSelection);
            return;
        }
        case WonderbarInput::Kind::scopeCompletion: {
            std::vector<Suggestion> rows;
            for (auto scope : allWonderbarScopes()) {
                if (!std::string_view(toString(scope)).starts_with(input.text)) continue;
                rows.push_back(wonderbarScopeRow(scope));
            }
            publish(rows, keepingSelection);
            return;
        }
        case WonderbarInput::Kind::scoped:
            break;
    }

    LocalPageSearch::Query fresh;
    const LocalPageSearch::Query& query = matchingQuery(input.text, fresh);
    switch (*input.scope) {
        case WonderbarScope::history:
            publishScopedHistory(store, query, keepingSelection);
            return;
        case WonderbarScope::bookmarks:
            publishScopedBookmarks(store, query, keepingSelection);
            return;
        case WonderbarScope::closed: {
            std::vector<ScoredSuggestion> scored;
            for (const auto& closed : store.recentlyClosedTabs()) {
                const SavedTab& saved = closed.saved;
                std::string rowTitle = saved.pinned && saved.pinnedTitle
                                           ? *saved.pinnedTitle
                                           : saved.customTitle.value_or(saved.title);
                std::string rowAddress = saved.address.value_or(address(saved.page));
                auto score = query.score(LocalPageSearch::Document(rowTitle, rowAddress));
                if (!score) continue;
                Suggestion row;
                row.id = "closed-" + closed.id.toString();
                row.title = rowTitle;
                row.detail = "reopen closed tab";
                row.icon = MirlIcon::history;
                row.destination = rowAddress;
                row.closedTabID = closed.id;
                row.kind = SuggestionKind::closed;
                scored.push_back({std::move(row), *score});
            }
            publishTopSix(std::move(scored), keepingSelection);
            return;
        }
        case WonderbarScope::tabs: {
            std::vector<ScoredSuggestion> scored;
            std::unordered_map<Uuid, PreparedOpenTab> prepared;
            for (const auto& tab : store.openTabs(selectedProfile)) {
                std::string tabAddress =
                    tab.url ? tab.url->absoluteString() : "mirl://" + pageHostName(tab.page);
                auto record =
                    prepared.insert_or_assign(tab.id, preparedOpenTab(tab, selectedProfile, tabAddress))
                        .first;
                auto score = record->second.match(query);
                if (!score) continue;
                scored.push_back({openTabRow(tab, tabAddress, store.windowID()), *score});
            }
            preparedOpenTabs_ = std::move(prepared);
            openTabProfileID_ = selectedProfile;
            openTabProfileIsPrivate_ = profile && profile->privateMode;
            publishTopSix(std::move(scored), keepingSelection);
            return;
        }
    }
}

std::shared_ptr<SuggestionEngine::FollowUp> SuggestionEngine::startScopedSearch(
    SuggestionStore& store, const LocalPageSearch::Query& query, bool keepingSelection) {
    localSearching.setIfChanged(true);
    // Stale rows go while the search runs.
    if (!keepingSelection) publish({}, false);
    auto task = std::make_shared<FollowUp>();
    task->store = &store;
    task->generation = generation_;
    task->query = query;
    replaceTask(task);
    return task;
}

void SuggestionEngine::publishScopedHistory(SuggestionStore& store, const LocalPageSearch::Query& query,
                                            bool keepingSelection) {
    prepareHistory(store);
    const Uuid selectedProfile = store.selectedProfileID();
    if (preparedProfileID_ != selectedProfile || preparedHistoryGeneration_ != historyGeneration_) {
        publish({}, false);
        return;
    }
    auto task = startScopedSearch(store, query, keepingSelection);
    task->history = prepared_;
    std::weak_ptr<bool> alive = alive_;
    Date now = clock_.now();
    background_.run([this, &queue = mainQueue_, alive, task, now, selectedProfile, keepingSelection] {
        auto matches = wonderbarHistoryMatches(task->history->rows, task->history->addressVisits, task->query,
                                               now, *task->token);
        queue.post([this, alive, task, matches = std::move(matches), selectedProfile, keepingSelection] {
            auto engine = alive.lock();
            if (!engine || !*engine || !isCurrentTask(*task)) return;
            if (task->store->selectedProfileID() != selectedProfile) return;
            localSearching.setIfChanged(false);
            std::vector<Suggestion> rows;
            for (const auto& match : matches) rows.push_back(historyRow(match));
            publish(rows, keepingSelection);
        });
    });
}

void SuggestionEngine::publishScopedBookmarks(SuggestionStore& store, const LocalPageSearch::Query& query,
                                              bool keepingSelection) {
    const Uuid selectedProfile = store.selectedProfileID();
    const Profile* profile = store.profile(selectedProfile);
    static const std::vector<Favorite> none;
    const std::vector<Favorite>& favorites = profile ? profile->favorites : none;
    if (favorites.size() <= inlineFavoriteLimit) {
        std::vector<ScoredSuggestion> scored;
        for (const auto& favorite : favorites) {
            auto score =
                query.score(LocalPageSearch::Document(favorite.title, favoriteSearchAddress(favorite)));
            if (score) scored.push_back({bookmarkRow(favorite), *score});
        }
        publishTopSix(std::move(scored), keepingSelection);
        return;
    }
    auto task = startScopedSearch(store, query, keepingSelection);
    auto captured = std::make_shared<const std::vector<Favorite>>(favorites);
    std::weak_ptr<bool> alive = alive_;
    background_.run([this, &queue = mainQueue_, alive, task, captured, selectedProfile, keepingSelection] {
        auto positions = wonderbarFavoriteMatches(*captured, task->query, *task->token);
        queue.post([this, alive, task, captured, positions = std::move(positions), selectedProfile,
                    keepingSelection] {
            auto engine = alive.lock();
            if (!engine || !*engine || !isCurrentTask(*task)) return;
            SuggestionStore& window = *task->store;
            if (window.selectedProfileID() != selectedProfile) return;
            const Profile* current = window.profile(selectedProfile);
            if (!current || current->favorites != *captured) return;
            localSearching.setIfChanged(false);
            std::vector<Suggestion> rows;
            for (std::size_t position : positions) rows.push_back(bookmarkRow((*captured)[position]));
            publish(rows, keepingSelection);
        });
    });
}

}  // namespace mirl
