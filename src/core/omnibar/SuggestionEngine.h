#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/CancellationToken.h"
#include "core/base/Clock.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/omnibar/HistorySuggestionWork.h"
#include "core/omnibar/PreparedRecords.h"
#include "core/omnibar/Suggestion.h"
#include "core/omnibar/SuggestionRanking.h"
#include "core/omnibar/SuggestionSources.h"
#include "core/omnibar/SuggestionStore.h"
#include "core/omnibar/WonderbarChoices.h"
#include "core/search/LocalPageSearch.h"
#include "core/model/SearchEngine.h"
#include "core/search/WonderbarInput.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

class TopLevelDomains;

// What one window's address bar offers while the user types: at most six ranked rows from the
// typed text, built-in pages, pinned pages, open tabs, favourites, sites, history, closed tabs,
// palette commands and a suggestion service, with a selection that stays put while rows arrive.
// Lives on the main thread. History preparation, history matching, query expansion and the
// palette's large searches run on the background queue and come back through the main queue;
// a result whose generation is no longer current is dropped. The window calls suspend() when
// its address bar closes and before it goes away.
class SuggestionEngine {
public:
    // Downloads a remote-suggestion answer; the completion runs on the main queue.
    using Fetch = std::function<void(const Url& url, AssetTransfer::Completion completion)>;

    using CacheKey = RemoteAnswerKey;
    using Cached = RemoteAnswer;
    struct HistorySignature {
        Uuid profile;
        std::int64_t count = 0;
        std::optional<Uuid> firstID;
        std::optional<Date> firstDate;
        std::optional<Uuid> lastID;
        bool operator==(const HistorySignature&) const = default;
    };

    static constexpr std::size_t collectorCapacity = SuggestionPass::collectorCapacity;
    static constexpr std::int64_t historyMatchLimit = 128;
    static constexpr double cacheLifetime = RemoteSiteSource::answerLifetime;  // seconds
    static constexpr double noRefetchAge = 15;    // seconds
    static constexpr std::size_t cacheCapacity = 100;
    static constexpr std::chrono::milliseconds remoteDelay{35};
    static constexpr std::int64_t fetchLimit = 100'000;
    static constexpr double fetchTimeout = 8;
    static constexpr std::size_t remoteRowsTaken = 8;
    static constexpr std::size_t inlineFavoriteLimit = 128;

    // The download of a suggestion answer: at most 100,000 bytes, 8 seconds, https only.
    static Fetch defaultFetch(MainQueue& mainQueue);

    SuggestionEngine(MainQueue& mainQueue, BackgroundQueue& background, const Clock& clock,
                     TopLevelDomains& domains, WonderbarChoices& choices, Fetch fetch = {},
                     std::shared_ptr<WordEmbeddingSource> embedding = std::make_shared<NoWordEmbedding>());
    ~SuggestionEngine();
    SuggestionEngine(const SuggestionEngine&) = delete;
    SuggestionEngine& operator=(const SuggestionEngine&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::vector<Suggestion>> suggestions{objectWillChange, {}};
    // The selected row's id; none selects the first row.
    Published<std::optional<std::string>> selectedID{objectWillChange, std::nullopt};
    Published<bool> remoteLoading{objectWillChange, false};
    Published<bool> localSearching{objectWillChange, false};
    Published<bool> keyboardSelection{objectWillChange, false};

    // The ranking pass for the field's text in `store`'s window.
    void update(const std::string& query, SuggestionStore& store, bool keepingSelection = false);
    // Forgets the window and stops all work; the rows and caches stay for the next opening.
    void suspend();

    bool isShowing(const Uuid& profileID) const { return profileID_ == profileID; }
    bool isCurrent(std::string_view query, const std::optional<Uuid>& profileID) const {
        return previousQuery_ == query && profileID_ == profileID;
    }
    std::size_t selectedIndex() const;
    // The row that submitting `text` acts on: the preferred (pointed) row's current version, or
    // the selected row; none when the rows belong to another text.
    std::optional<Suggestion> submission(std::string_view text, const std::optional<Uuid>& profileID,
                                         const std::optional<Suggestion>& preferring = std::nullopt) const;

    void publish(const std::vector<Suggestion>& rows, bool keepingSelection);
    void select(std::ptrdiff_t index);
    void moveSelection(std::ptrdiff_t delta);
    // The typed text continued by the selected row, or none.
    std::optional<std::string> inlineCompletion(std::string_view text) const;
    // The text that stands for the selected row, or none.
    std::optional<std::string> fieldText(std::string_view text) const;
    // The message for an empty list, or none.
    std::optional<std::string> emptyStateText(std::string_view text, const SuggestionStore& store) const;

    // Learns that the user performed `row` for `query` (the field's text) in the window.
    void recordChoice(const Suggestion& row, std::string_view query, const SuggestionStore& store);
    double learnedBoost(const Suggestion& row, std::string_view key, const Uuid& profileID) const;

    // Starts preparing the selected profile's history when it changed since the last time.
    void prepareHistory(SuggestionStore& store);
    // Makes the next prepareHistory() prepare again (the application calls it when a profile's
    // history changes).
    void invalidateHistory() { historySignature_.reset(); }

    // Rows for palette input (">" commands, "@" scopes).
    void paletteSuggestions(const WonderbarInput& input, SuggestionStore& store, const Uuid& generation,
                            bool keepingSelection);
    void startSemanticSearch(const std::string& text, const std::string& query, SuggestionStore& store,
                             const Uuid& generation);

    // The remote answers of the last five minutes.
    const std::map<CacheKey, Cached>& cache() const { return cache_; }
    // Drops every cached answer that is 300 seconds old or older.
    void pruneCache();

    // State that views and the application read.
    const Uuid& generation() const { return generation_; }
    const std::string& previousQuery() const { return previousQuery_; }
    const std::string& publishedQuery() const { return publishedQuery_; }
    const std::optional<Uuid>& profileID() const { return profileID_; }
    bool explicitSelection() const { return explicitSelection_; }
    SuggestionStore* currentStore() const { return currentStore_; }
    const std::optional<std::pair<std::string, LocalPageSearch::Query>>& semanticQuery() const {
        return semanticQuery_;
    }
    const std::optional<HistorySignature>& historySignature() const { return historySignature_; }
    const Uuid& historyGeneration() const { return historyGeneration_; }
    const std::optional<Uuid>& preparedHistoryGeneration() const { return preparedHistoryGeneration_; }
    const std::optional<Uuid>& preparedProfileID() const { return preparedProfileID_; }
    const PreparedHistoryRows& preparedHistory() const { return prepared_->rows; }
    const std::unordered_map<std::string, std::int64_t>& hostVisits() const { return prepared_->hostVisits; }
    const AddressVisitCounts& addressVisits() const { return prepared_->addressVisits; }
    std::int64_t historyPreparations() const { return historyPreparations_; }
    std::int64_t historyRowsPrepared() const { return historyRowsPrepared_; }
    const std::unordered_map<Uuid, PreparedOpenTab>& preparedOpenTabs() const { return openTabs_.byTab; }
    const std::optional<Uuid>& openTabProfileID() const { return openTabs_.profileID; }
    bool semanticSearchRunning() const { return semanticTask_ != nullptr; }

    // The prepared record of an open tab under `address`, reused while unchanged.
    PreparedOpenTab preparedOpenTab(const SuggestionOpenTab& tab, const Uuid& profileID,
                                    const std::string& address) const;

private:
    struct FollowUp;

    void cancelTask();
    void replaceTask(std::shared_ptr<FollowUp> task);
    void runHistoryMatching(std::shared_ptr<FollowUp> task);
    void finishHistoryMatching(std::shared_ptr<FollowUp> task, std::vector<HistorySuggestionMatch> matches);
    void runRemoteSuggestions(std::shared_ptr<FollowUp> task);
    void sendRemoteRequest(std::shared_ptr<FollowUp> task);
    void finishRemoteRequest(std::shared_ptr<FollowUp> task, const AssetResult& result);
    std::vector<ScoredSuggestion> remoteRows(FollowUp& task, const std::vector<Suggestion>& parsed) const;
    bool isCurrentTask(const FollowUp& task) const;

    bool profileIsPrivate(const SuggestionStore& store) const;
    // The bonuses the profile has learned for a text, by destination key.
    std::unordered_map<std::string, double> learnedBonuses(const Uuid& profileID,
                                                           const std::string& key) const;
    void publishTopSix(std::vector<ScoredSuggestion> scored, bool keepingSelection);
    std::shared_ptr<FollowUp> startScopedSearch(SuggestionStore& store, const LocalPageSearch::Query& query,
                                                bool keepingSelection);
    void publishScopedHistory(SuggestionStore& store, const LocalPageSearch::Query& query,
                              bool keepingSelection);
    void publishScopedBookmarks(SuggestionStore& store, const LocalPageSearch::Query& query,
                                bool keepingSelection);
    const LocalPageSearch::Query& matchingQuery(const std::string& text, LocalPageSearch::Query& fresh) const;
    void onTopLevelDomainsChanged();

    MainQueue& mainQueue_;
    BackgroundQueue& background_;
    const Clock& clock_;
    TopLevelDomains& domains_;
    WonderbarChoices& choices_;
    Fetch fetch_;

    std::shared_ptr<LocalPageSearch::SemanticWorker> semanticWorker_;
    std::shared_ptr<CancellationToken> semanticTask_;
    std::optional<std::pair<std::string, LocalPageSearch::Query>> semanticQuery_;
    std::shared_ptr<FollowUp> task_;
    Uuid generation_ = Uuid::make();
    std::string previousQuery_;
    std::string publishedQuery_;
    std::optional<Uuid> profileID_;
    SuggestionStore* currentStore_ = nullptr;
    sigc::connection tldObserver_;

    std::optional<HistorySignature> historySignature_;
    std::shared_ptr<CancellationToken> historyPreparationTask_;
    Uuid historyGeneration_ = Uuid::make();
    std::optional<Uuid> preparedHistoryGeneration_;
    // The installed preparation: rows, rows by visit id, visits per host and per address.
    std::shared_ptr<const PreparedHistorySnapshot> prepared_;
    std::int64_t historyPreparations_ = 0;
    std::int64_t historyRowsPrepared_ = 0;
    std::optional<Uuid> preparedProfileID_;

    OpenTabRecords openTabs_;

    std::map<CacheKey, Cached> cache_;
    bool explicitSelection_ = false;

    ScoredTextCache scoredTexts_;
    // What ranking worked out about rows, kept from keystroke to keystroke.
    std::shared_ptr<RowSelectionMemo> rowMemo_ = std::make_shared<RowSelectionMemo>();
    // The sources of a ranking pass, in the order they offer their rows.
    std::vector<std::unique_ptr<SuggestionSource>> sources_;

    // Work delivered after the engine is gone finds this false.
    Lifetime<SuggestionEngine> lifetime_{this};
};

}  // namespace mirl
