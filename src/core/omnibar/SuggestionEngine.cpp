/*
 * Builds the address bar's rows in stages. An update ranks what the local sources offer and
 * publishes it at once; a follow-up task then matches the history in the background and, for text
 * that reads as a search, asks a remote service after a delay. Each stage adds to the candidates
 * of the one before and publishes the whole ranking again, while publish keeps the user's
 * selection. Palette input takes a path of its own. Background results come back through the main
 * queue and are checked against the engine's current state before use; a new history preparation
 * or semantic expansion runs update again.
 */
#include "core/omnibar/SuggestionEngine.h"

#include <algorithm>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/network/TopLevelDomains.h"
#include "core/omnibar/PaletteMatching.h"
#include "core/omnibar/RemoteSuggestions.h"
#include "core/omnibar/WonderbarCommands.h"

namespace mirl {

// Everything the follow-up task of one pass works with, taken when the pass ran.
struct SuggestionEngine::FollowUp {
    // Shared with the background job, which may still be running when the engine has moved on to
    // another task.
    std::shared_ptr<CancellationToken> token = std::make_shared<CancellationToken>();
    std::optional<MainQueue::TaskID> timer;
    // Not owned, and possibly stale by the time a result arrives: isCurrentTask compares it with
    // the engine's current store before it is read.
    SuggestionStore* store = nullptr;
    Uuid generation;
    Date now;
    // Holds the tables the background job reads, even when the engine installs newer ones
    // meanwhile.
    std::shared_ptr<const PreparedHistorySnapshot> history;
    LocalPageSearch::Query query;
    std::string matchKey;
    std::string text;
    std::optional<std::string> typedHost;
    // All scored rows before selection, so a later stage can rank local, history and remote rows
    // against each other.
    std::vector<ScoredSuggestion> candidates;
    // The selected rows of the local and history stages, published again when the remote request
    // fails.
    std::vector<Suggestion> phaseOne;
    // Set only when remote suggestions are wanted for this text; its absence ends the task after
    // the history stage.
    std::optional<CacheKey> cacheKey;
    RowTargets targets;
    // Selection facts of the rows, shared with the engine's other passes.
    std::shared_ptr<RowSelectionMemo> memo = std::make_shared<RowSelectionMemo>();

    // The token stops work already handed to the background, the timer a remote request not yet
    // sent. A request already sent runs on, and its result is dropped by isCurrentTask.
    void cancel(MainQueue& queue) {
        token->cancel();
        if (timer) queue.cancel(*timer);
        timer.reset();
    }
};

// The returned function holds the queue by reference, so the queue must outlive it. Copies of the
// function share one transfer group.
SuggestionEngine::Fetch SuggestionEngine::defaultFetch(MainQueue& mainQueue) {
    // Requests still running when the engine (and so its fetch) goes are dropped unheard.
    auto transfers = std::make_shared<AssetTransferGroup>();
    return [&mainQueue, transfers](const Url& url, AssetTransfer::Completion completion) {
        transfers->add(data(url, fetchLimit, fetchTimeout, false, mainQueue, std::move(completion)));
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
    // update asks the sources in this order, built-in pages first and typed text last. The
    // open-tab and typed-text sources are given the same openTabs_, which the palette's tabs scope
    // also fills.
    sources_.push_back(std::make_unique<BuiltInPageSource>());
    sources_.push_back(std::make_unique<PinSource>());
    sources_.push_back(std::make_unique<OpenTabSource>(openTabs_));
    sources_.push_back(std::make_unique<FavoriteSource>());
    sources_.push_back(std::make_unique<SiteSource>(prepared_));
    sources_.push_back(std::make_unique<RemoteSiteSource>(cache_));
    sources_.push_back(std::make_unique<TypedTextSource>(openTabs_));
    tldObserver_ = domains_.changes().connect([this] { onTopLevelDomainsChanged(); });
}

SuggestionEngine::~SuggestionEngine() {
    // Ended first, so a callback already waiting on the main queue finds no engine and returns
    // before it touches a member. The tokens cancelled below let background jobs stop early.
    lifetime_.end();
    tldObserver_.disconnect();
    cancelTask();
    if (semanticTask_) semanticTask_->cancel();
    if (historyPreparationTask_) historyPreparationTask_->cancel();
}

// A pass already under way keeps the old memo through its own pointer; with a current store, the
// update below cancels that pass and ranks the same text anew.
void SuggestionEngine::onTopLevelDomainsChanged() {
    // Rows resolve against the list: what was worked out with the old one is stale.
    rowMemo_ = std::make_shared<RowSelectionMemo>();
    if (!currentStore_) return;
    cache_.clear();
    update(previousQuery_, *currentStore_, false);
}

void SuggestionEngine::cancelTask() {
    // The task stays in task_ after this. update cancels it and replaceTask cancels it again,
    // which is harmless because the first call clears the timer.
    if (task_) task_->cancel(mainQueue_);
}

void SuggestionEngine::replaceTask(std::shared_ptr<FollowUp> task) {
    cancelTask();
    task_ = std::move(task);
}

void SuggestionEngine::suspend() {
    // With no current store and a new generation, results still under way fail their checks. A
    // running history preparation is left to finish and may still fill prepared_, but it starts no
    // pass.
    currentStore_ = nullptr;
    if (semanticTask_) semanticTask_->cancel();
    semanticTask_.reset();
    semanticQuery_.reset();
    cancelTask();
    task_.reset();
    generation_ = Uuid::make();
    remoteLoading = false;
    localSearching = false;
    // The prepared titles and addresses of a private profile's tabs do not outlast the use of the
    // bar; those of other profiles are kept for the next time.
    if (openTabs_.profileIsPrivate) {
        openTabs_.byTab.clear();
        openTabs_.profileID.reset();
    }
}

bool SuggestionEngine::profileIsPrivate(const SuggestionStore& store) const {
    const Profile* profile = store.profile(store.selectedProfileID());
    return profile && profile->privateMode;
}

// Gives 0 for the first row, but also for no selection, for an id no longer listed and for an
// empty list. Callers therefore compare the result with the number of rows before they index.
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
    // A preferred row is found again by id, so the caller gets its current version. If it is gone
    // the answer is none, not some other row the user did not choose.
    if (preferring) {
        for (const auto& row : rows) {
            if (row.id == preferring->id) return row;
        }
        return std::nullopt;
    }
    // The rows shown may still answer an earlier text. They are then submitted only if the user
    // picked one.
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
    // Collected once for a pass, so the rows need no search of the choices each. The key must be
    // the trimmed, lower-cased text, the form in which recordChoice stores it. A destination
    // listed more than once is worked out once.
    std::unordered_map<std::string, double> bonuses;
    if (key.empty()) return bonuses;
    for (const auto& choice : choices_.choices()) {
        if (choice.profile == profileID && choice.query == key && !bonuses.contains(choice.destination)) {
            bonuses.emplace(choice.destination, choices_.bonus(profileID, key, choice.destination));
        }
    }
    return bonuses;
}

void SuggestionEngine::recordChoice(const Suggestion& row, std::string_view query,
                                    const SuggestionStore& store) {
    if (parseWonderbarInput(query)) return;
    if (row.command || row.closedTabID) return;
    if (profileIsPrivate(store)) return;
    // These two rows stand for the typed text itself, not for a destination chosen in its place.
    if (row.id == "input" || row.id == "search-input") return;
    // The upper limit counts the raw text and the lower limit below counts the trimmed key: 80
    // characters pass and 81 do not, while " a " passes here and is refused there, with one
    // character left.
    if (query.empty() || characterCount(query) > 80) return;
    if (query.find('@') != std::string_view::npos || query.find("://") != std::string_view::npos) return;
    std::string key = lowercased(trimmedWhitespaceAndNewlines(query));
    if (characterCount(key) < 2) return;
    choices_.record(store.selectedProfileID(), key, destinationKey(row.destination, row.kind, domains_));
}

// ---- publishing ----

void SuggestionEngine::publish(const std::vector<Suggestion>& rows, bool keepingSelection) {
    // Shows a new list and settles the selection in one of two ways. A row reached by keyboard
    // keeps the shown order around it; otherwise the new order is taken over, and the selection
    // stays if it was explicit or goes to the first row.
    const auto& selection = selectedID.get();
    auto contains = [&](const std::vector<Suggestion>& list, const std::optional<std::string>& id) {
        return id && std::any_of(list.begin(), list.end(), [&](const Suggestion& r) { return r.id == *id; });
    };
    if (keepingSelection && keyboardSelection.get() && !rows.empty() && contains(rows, selection)) {
        std::vector<Suggestion> merged;
        // Rows already shown keep their order and take their fresh content, vanished ones drop out
        // and new ones go to the end. With A, B, C shown, B selected and C, B, D arriving, the
        // result is B, C, D: the rows are not reshuffled under the user's highlight.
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
    // No selection counts as a missing one. Clearing both flags here lets the first row be
    // selected below.
    if (!contains(rows, selection)) {
        keyboardSelection.setIfChanged(false);
        explicitSelection_ = false;
    }
    std::optional<std::string> kept = selectedID.get();
    // Until selectedID is set below, it may name a row that has just left the list; selectedIndex
    // gives 0 for that.
    suggestions.setIfChanged(rows);
    // Records which text the rows answer. submission, inlineCompletion and fieldText compare it
    // with the text in the field.
    publishedQuery_ = previousQuery_;
    std::optional<std::string> next;
    // A selection nobody made follows the top row, so a better match arriving later takes it over.
    // An explicit one stays on its row wherever that lands.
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
    // An index outside the list clears the selected id.
    selectedID.setIfChanged(std::move(id));
    // Set even when the id does not change: picking the row that was selected by default pins it
    // against later lists.
    explicitSelection_ = true;
}

void SuggestionEngine::moveSelection(std::ptrdiff_t delta) {
    auto n = static_cast<std::ptrdiff_t>(suggestions->size());
    if (n == 0) return;
    // The remainder takes the sign of its left side in C++, hence the added n. With 5 rows, going
    // up from index 0 gives (-1 % 5 + 5) % 5 = 4, and going down from 4 gives 0. The return above
    // keeps n from being zero.
    std::ptrdiff_t index = ((static_cast<std::ptrdiff_t>(selectedIndex()) + delta) % n + n) % n;
    select(index);
    // Tells publish to keep the shown order while later stages arrive.
    keyboardSelection.setIfChanged(true);
}

// ---- field helpers ----

namespace {

// The candidate continued after the typed text, when it begins with it case-insensitively.
std::optional<std::string> continuation(std::string_view typed, std::string_view candidate) {
    // The typed characters are kept as they are and only the rest comes from the candidate: "Git"
    // with "github.com" gives "Github.com". Lengths are counted in characters, not bytes. A
    // candidate no longer than the typed text has nothing to add and gives none.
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
    // Rows published for another text must not complete this one.
    if (publishedQuery_ != text || text.empty()) return std::nullopt;
    const auto& rows = suggestions.get();
    std::size_t index = selectedIndex();
    if (index >= rows.size()) return std::nullopt;
    const Suggestion* row = &rows[index];
    if (row->kind == SuggestionKind::page) return continuation(text, row->destination);
    if (auto search = suggestionSearchQuery(*row, domains_)) return continuation(text, *search);
    if (row->kind == SuggestionKind::search) {
        // While the "input" row is selected merely by default, the first other search row that
        // continues the text lends its words. Once the user has picked "input", its own title is
        // used.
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
    // From here on the candidates are addresses, so text with a space is not completed.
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
    // The typed text may be written in a way none of the forms begins with, so its host alone is
    // compared. With the host "exam" and the shown address "example.com/a", four characters are
    // dropped and "ple.com/a" is added to the text as typed.
    auto host = hostFromTypedAddress(text);
    if (!host) return std::nullopt;
    std::string shown = lowercased(display.starts_with("www.") ? display.substr(4) : display);
    if (shown.starts_with(*host) && characterCount(*host) < characterCount(shown)) {
        return std::string(text) + dropCharacters(shown, characterCount(*host));
    }
    return std::nullopt;
}

// None leaves the field to the typed text and its completion. A row for a place gives its title,
// provided the rows answer this very text and it leads to no Google search.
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
    // A completion already shows where the row leads while keeping what was typed, so the row's
    // own text is used only without one.
    if (explicitSelection_ && !inlineCompletion(text)) return suggestionFieldText(row, domains_);
    return std::nullopt;
}

std::optional<std::string> SuggestionEngine::emptyStateText(std::string_view text,
                                                            const SuggestionStore& store) const {
    // An empty list gets an explanation for palette input alone; ordinary text gives none.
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
    // Only scoped input gets this far, as the other kinds have returned, and it is expected to
    // carry its scope.
    switch (*input->scope) {
        case WonderbarScope::history:
            // The order matters. A private profile has no history to wait for, and a running
            // search may still bring rows. Equal generations mean the current history is prepared,
            // so the empty list is the answer; otherwise the preparation is still under way.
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
    return openTabs_.prepared(tab, profileID, address, domains_);
}

// ---- the ranking pass ----

void SuggestionEngine::update(const std::string& query, SuggestionStore& store, bool keepingSelection) {
    // Kept so that later events can run the pass again without a caller. The store is not owned
    // and must live until suspend or an update for another store replaces it.
    currentStore_ = &store;
    const Uuid selectedProfile = store.selectedProfileID();
    const Profile* profile = store.profile(selectedProfile);
    const bool isPrivate = profile && profile->privateMode;
    if (!isPrivate) choices_.choices();

    // Only a new text or profile resets the selection. A repeated pass for the same text, as after
    // a history preparation, leaves it to publish.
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
    // From here on each result of an earlier pass fails its generation check, even if its job
    // finished before it saw the cancelled token.
    generation_ = Uuid::make();
    const Uuid generation = generation_;

    const std::string trimmed(trimmedWhitespaceAndNewlines(query));
    // Palette input ends here: it meets none of the sources below and starts no remote request.
    if (auto input = parseWonderbarInput(query)) {
        if (input->kind == WonderbarInput::Kind::scoped)
            startSemanticSearch(input->text, query, store, generation);
        paletteSuggestions(*input, store, generation, keepingSelection);
        return;
    }

    const std::optional<std::string> typedHost = hostFromTypedAddress(trimmed);
    // A typed address is matched by its host alone, without the parts around it; other text is
    // matched whole, in lower case.
    const std::string matchKey = typedHost ? *typedHost : lowercased(trimmed);
    // Must live as long as preparedQuery, which may refer to it.
    LocalPageSearch::Query fresh;
    const LocalPageSearch::Query& preparedQuery = matchingQuery(matchKey, fresh);
    if (!typedHost) startSemanticSearch(matchKey, query, store, generation);
    // Starts work only when the history has changed. This pass goes on with the tables at hand,
    // and the finished preparation runs update again.
    prepareHistory(store);

    // Looked up by the whole text, as recordChoice stores it, not by matchKey, which may be a bare
    // host.
    const auto learned = isPrivate ? std::unordered_map<std::string, double>{}
                                   : learnedBonuses(selectedProfile, lowercased(trimmed));
    const Date now = clock_.now();
    SuggestionPass pass(store, domains_, scoredTexts_, trimmed, typedHost, matchKey, preparedQuery, now, learned);
    for (const auto& source : sources_) source->offer(pass);

    std::vector<ScoredSuggestion> candidates = pass.candidates();
    auto memo = rowMemo_;
    // Shows the local rows without waiting for the history. The candidates stay unselected for the
    // later stages.
    publish(selectRows(candidates, trimmed, typedHost, domains_, memo.get()), keepingSelection);

    // Remote suggestions are wanted for text that reads as a search.
    const BrowserPreferences& preferences = store.preferences();
    std::optional<CacheKey> cacheKey;
    std::size_t length = characterCount(trimmed);
    // Sent are 2 to 200 characters with none of "/", ":", "@" and ".", so "example.com" and "a@b"
    // stay here, as does everything typed in a private profile.
    if (length >= 2 && length <= 200 && !isPrivate &&
        (preferences.googleSuggestions || preferences.effectiveRemoteSites()) &&
        trimmed.find_first_of("/:@.") == std::string::npos) {
        auto searched = resolveAddressInput(trimmed, SearchEngine::google, std::nullopt, domains_);
        // The address of a search for "x" supplies the search host. Text that resolves to any
        // other host would open a site and asks for no suggestions.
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
    // A copy, because preparedQuery may refer to the local above, which ends with this call while
    // the background job goes on.
    task->query = preparedQuery;
    task->matchKey = matchKey;
    task->text = trimmed;
    task->typedHost = typedHost;
    task->candidates = std::move(candidates);
    task->cacheKey = cacheKey;
    task->targets = std::move(pass.targets);
    task->memo = std::move(memo);
    // The engine keeps its reference to cancel the task; the background job holds one of its own.
    replaceTask(task);
    runHistoryMatching(std::move(task));
}

const LocalPageSearch::Query& SuggestionEngine::matchingQuery(const std::string& text,
                                                              LocalPageSearch::Query& fresh) const {
    // Reuses the expanded terms of an earlier semantic search for the same text, else fills
    // `fresh`. The reference lasts only while `fresh` lives and semanticQuery_ is not replaced, so
    // work that outlives the call takes a copy.
    if (semanticQuery_ && semanticQuery_->first == text) return semanticQuery_->second;
    fresh = LocalPageSearch::Query(text);
    return fresh;
}

bool SuggestionEngine::isCurrentTask(const FollowUp& task) const {
    // To be asked on the main queue before a result is used. Another update or suspend changes the
    // generation, and suspend or another window changes the store.
    return !task.token->isCancelled() && generation_ == task.generation && currentStore_ == task.store;
}

// ---- history matching ----

void SuggestionEngine::runHistoryMatching(std::shared_ptr<FollowUp> task) {
    auto alive = lifetime_.weak();
    // The background part reads the task alone, not the engine, which may be gone by then. That is
    // why the queue is captured by itself and `this` is used only after the lifetime check on the
    // main queue.
    background_.run([this, &queue = mainQueue_, alive, task] {
        auto matches =
            HistorySuggestionWork::match(task->history->rows, task->history->addressVisits, task->query,
                                         task->matchKey.empty(), task->now, historyMatchLimit, *task->token);
        queue.post([this, alive, task, matches = std::move(matches)]() mutable {
            auto* engine = Lifetime<SuggestionEngine>::get(alive);
            if (!engine) return;
            finishHistoryMatching(std::move(task), std::move(matches));
        });
    });
}

void SuggestionEngine::finishHistoryMatching(std::shared_ptr<FollowUp> task,
                                             std::vector<HistorySuggestionMatch> matches) {
    if (!isCurrentTask(*task)) return;
    SuggestionStore& store = *task->store;
    const Uuid selectedProfile = store.selectedProfileID();
    // The window may have switched profile without a new update.
    if (profileID_ != selectedProfile) return;
    const auto learned = profileIsPrivate(store) ? std::unordered_map<std::string, double>{}
                                                 : learnedBonuses(selectedProfile, lowercased(task->text));
    // Added to the task itself, so the remote stage ranks its rows together with these.
    for (auto& row : historyRows(matches, task->targets, store, task->typedHost, learned, domains_))
        task->candidates.push_back(std::move(row));
    task->phaseOne = selectRows(task->candidates, task->text, task->typedHost, domains_, task->memo.get());
    publish(task->phaseOne, true);
    // The remote stage starts only after the history rows are in, so its lists contain them too.
    if (task->cacheKey) runRemoteSuggestions(std::move(task));
}

// ---- remote suggestions ----

void SuggestionEngine::pruneCache() {
    Date now = clock_.now();
    // An entry exactly cacheLifetime old goes here, and runRemoteSuggestions does not use it
    // either.
    std::erase_if(cache_,
                  [&](const auto& entry) { return now.secondsSince(entry.second.date) >= cacheLifetime; });
}

std::vector<ScoredSuggestion> SuggestionEngine::remoteRows(FollowUp& task,
                                                           const std::vector<Suggestion>& parsed) const {
    // Needs no test for a private profile: a task gets a cache key only when its pass ran for one
    // that was not private.
    const SuggestionStore& store = *task.store;
    const auto learned = learnedBonuses(store.selectedProfileID(), lowercased(task.text));
    // The qualified name is needed, as this member hides the free function of the same name.
    return mirl::remoteRows(parsed, remoteRowsTaken, task.targets, store, task.typedHost, learned, domains_);
}

void SuggestionEngine::runRemoteSuggestions(std::shared_ptr<FollowUp> task) {
    // Needs a cache key. An entry younger than cacheLifetime is shown at once; if it is also
    // younger than noRefetchAge it is taken as the answer, otherwise a request follows to renew
    // it.
    if (auto found = cache_.find(*task->cacheKey); found != cache_.end()) {
        if (clock_.now().secondsSince(found->second.date) < cacheLifetime) {
            // A copy, so the cached rows are not still among the candidates when the fresh answer
            // is ranked.
            auto candidates = task->candidates;
            for (auto& row : remoteRows(*task, found->second.values)) candidates.push_back(std::move(row));
            publish(
                selectRows(std::move(candidates), task->text, task->typedHost, domains_, task->memo.get()),
                true);
            if (clock_.now().secondsSince(found->second.date) < noRefetchAge) return;
        }
    }
    auto alive = lifetime_.weak();
    // Another update within the delay cancels the timer, so a run of quick keystrokes sends a
    // request only for the text it rests on.
    task->timer = mainQueue_.postAfter(remoteDelay, [this, alive, task] {
        auto* engine = Lifetime<SuggestionEngine>::get(alive);
        if (!engine) return;
        // The timer has fired; clearing it keeps a later cancel from naming a finished entry of
        // the queue.
        task->timer.reset();
        sendRemoteRequest(task);
    });
}

void SuggestionEngine::sendRemoteRequest(std::shared_ptr<FollowUp> task) {
    if (!isCurrentTask(*task)) return;
    remoteLoading.setIfChanged(true);
    auto alive = lifetime_.weak();
    // This overload takes a provider and the text and gives the service's address; it is not the
    // function that resolves a row.
    fetch_(suggestionURL(task->cacheKey->provider, task->text), [this, alive, task](AssetResult result) {
        auto* engine = Lifetime<SuggestionEngine>::get(alive);
        if (!engine) return;
        finishRemoteRequest(task, result);
    });
}

void SuggestionEngine::finishRemoteRequest(std::shared_ptr<FollowUp> task, const AssetResult& result) {
    if (!result.succeeded()) {
        if (isCurrentTask(*task)) {
            // Takes away rows of an ageing cache entry that may have been shown while the request
            // ran.
            publish(task->phaseOne, true);
            remoteLoading.setIfChanged(false);
        }
        return;
    }
    const CacheKey& key = *task->cacheKey;
    auto parsed = parseRemoteSuggestions(result.value(), key.provider, key.searches, key.sites, domains_);
    if (!isCurrentTask(*task)) return;
    if (task->store->selectedProfileID() != key.profile || profileIsPrivate(*task->store)) return;

    // Done before the count is tested, so expired entries do not push out one that is still
    // usable.
    pruneCache();
    if (cache_.size() >= cacheCapacity) {
        auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
            return a.second.date < b.second.date;
        });
        cache_.erase(oldest);
    }
    // An answer that gave no rows is stored as well, so the same text is not asked again while the
    // entry is young.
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
    // A private or missing profile gets the shared empty list, so the rest runs as for an empty
    // history and its visits are not read.
    const std::vector<Visit>& visits = profile && !profile->privateMode ? profile->history.visits() : none;
    // Count, ends and profile stand for the whole list, so the test made on each pass costs the
    // same however long the history is.
    HistorySignature signature{p, static_cast<std::int64_t>(visits.size()), std::nullopt, std::nullopt,
                               std::nullopt};
    if (!visits.empty()) {
        signature.firstID = visits.front().id;
        signature.firstDate = visits.front().date;
        signature.lastID = visits.back().id;
    }
    if (historySignature_ == signature) return;
    // Stored before the work runs, so the next keystrokes do not start the same preparation again.
    historySignature_ = signature;
    // Differs from preparedHistoryGeneration_ until this preparation is installed; the history
    // scope and its empty-list text read that as still loading.
    historyGeneration_ = Uuid::make();
    const Uuid g = historyGeneration_;
    if (historyPreparationTask_) historyPreparationTask_->cancel();
    historyPreparations_ += 1;

    // Rows are reused only within one profile; another profile's tables go at once.
    if (preparedProfileID_ != p) prepared_ = std::make_shared<PreparedHistorySnapshot>();
    std::shared_ptr<const PreparedHistorySnapshot> reuse = prepared_;
    auto token = std::make_shared<CancellationToken>();
    historyPreparationTask_ = token;
    auto alive = lifetime_.weak();
    SuggestionStore* window = &store;
    // After a page load only the new visit is copied and prepared; the rest is shared.
    auto change = HistorySuggestionWork::changeSince(reuse->rows, visits);
    // Copied here, on the caller's side, because the background job must not read the profile's
    // own list while it may change. When a change was found, it carries what is needed and the
    // copy stays empty.
    std::vector<Visit> copy = change ? std::vector<Visit>() : visits;
    background_.run(
        [this, &queue = mainQueue_, alive, token, change = std::move(change), visits = std::move(copy), reuse,
         signature, p, g, window]() mutable {
            auto snapshot = std::make_shared<PreparedHistorySnapshot>(
                change ? HistorySuggestionWork::extend(*reuse, std::move(*change))
                       : HistorySuggestionWork::prepare(std::move(visits), reuse.get(), *token));
            queue.post([this, alive, token, snapshot, signature, p, g, window] {
                auto* engine = Lifetime<SuggestionEngine>::get(alive);
                if (!engine || token->isCancelled()) return;
                // The history may have changed again since; its newer preparation will deliver
                // instead.
                if (historySignature_ != signature) return;
                preparedProfileID_ = p;
                preparedHistoryGeneration_ = g;
                // Freeing a large history takes a while: the old tables go on the background queue.
                background_.run([old = std::exchange(prepared_, snapshot)]() mutable { old.reset(); });
                historyRowsPrepared_ += snapshot->rowsPrepared;
                if (historyPreparationTask_ == token) historyPreparationTask_.reset();
                // Ranks the current text with the new tables. The prepareHistory call inside finds
                // an unchanged signature and returns, so this does not run in circles.
                if (currentStore_ == window && profileID_ == p) update(previousQuery_, *window, false);
            });
        });
}

// ---- semantic expansion ----

void SuggestionEngine::startSemanticSearch(const std::string& text, const std::string& query,
                                           SuggestionStore& store, const Uuid& generation) {
    // The expansion of this text is already held, and matchingQuery will use it.
    if (semanticQuery_ && semanticQuery_->first == text) return;
    if (characterCount(text) > 200) return;
    if (!LocalPageSearch::Query::hasSemanticTerms(text)) return;
    auto token = std::make_shared<CancellationToken>();
    // Simply replaces the earlier token, which update has cancelled before calling this.
    semanticTask_ = token;
    auto alive = lifetime_.weak();
    const Uuid profile = store.selectedProfileID();
    SuggestionStore* window = &store;
    // The job holds the worker itself, since it may outlast the engine.
    background_.run([this, &queue = mainQueue_, alive, token, worker = semanticWorker_, text, query, profile,
                     window, generation] {
        auto expanded = std::make_shared<LocalPageSearch::Query>(worker->relatedTerms(text, *token));
        queue.post([this, alive, token, expanded, text, query, profile, window, generation] {
            auto* engine = Lifetime<SuggestionEngine>::get(alive);
            if (!engine || token->isCancelled()) return;
            if (currentStore_ != window || generation_ != generation ||
                window->selectedProfileID() != profile || previousQuery_ != query) {
                return;
            }
            if (semanticTask_ == token) semanticTask_.reset();
            // Stored before the comparison, so even an expansion that added nothing is not worked
            // out again for this text.
            semanticQuery_ = std::make_pair(text, *expanded);
            // Without new terms the rows shown already answer the query. Otherwise update runs
            // again and finds the expansion held, so it starts no second search.
            if (expanded->terms == LocalPageSearch::Query(text).terms) return;
            update(query, *window, true);
        });
    });
}

// ---- the palette ----

void SuggestionEngine::publishTopSix(std::vector<ScoredSuggestion> scored, bool keepingSelection) {
    // A stable sort keeps rows of equal score in the order the caller collected them.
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
                // An empty text begins every name, so it lists all scopes.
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
    // When the expansion that update started for this text is ready, update runs again and the
    // same call returns the expanded query.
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
                // The pinned title counts only while the tab is pinned; then comes the custom
                // title, then the tab's own.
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
                // Stored before the match is tried, so tabs that do not match keep their
                // preparation for the next keystroke too.
                auto record =
                    prepared.insert_or_assign(tab.id, preparedOpenTab(tab, selectedProfile, tabAddress))
                        .first;
                auto score = record->second.match(query);
                if (!score) continue;
                scored.push_back({openTabRow(tab, tabAddress, store.windowID()), *score});
            }
            // Replaced as a whole after the loop, which drops tabs that have closed. The profile
            // facts go with it, because suspend decides by them whether to clear the map.
            openTabs_.byTab = std::move(prepared);
            openTabs_.profileID = selectedProfile;
            openTabs_.profileIsPrivate = profile && profile->privateMode;
            publishTopSix(std::move(scored), keepingSelection);
            return;
        }
    }
}

// Makes the task but leaves the background work to the caller, who clears localSearching when the
// result arrives. With keepingSelection the old rows stay visible until then. The task takes the
// generation update has just set.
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
    // The tables are missing or out of date, so the list is emptied. The finished preparation runs
    // update, which comes back here with tables that can be searched.
    if (preparedProfileID_ != selectedProfile || preparedHistoryGeneration_ != historyGeneration_) {
        publish({}, false);
        return;
    }
    auto task = startScopedSearch(store, query, keepingSelection);
    task->history = prepared_;
    auto alive = lifetime_.weak();
    Date now = clock_.now();
    background_.run([this, &queue = mainQueue_, alive, task, now, selectedProfile, keepingSelection] {
        auto matches = wonderbarHistoryMatches(task->history->rows, task->history->addressVisits, task->query,
                                               now, *task->token);
        queue.post([this, alive, task, matches = std::move(matches), selectedProfile, keepingSelection] {
            auto* engine = Lifetime<SuggestionEngine>::get(alive);
            if (!engine || !isCurrentTask(*task)) return;
            if (task->store->selectedProfileID() != selectedProfile) return;
            localSearching.setIfChanged(false);
            std::vector<Suggestion> rows;
            // The rows are shown in the order the matcher gives them, without another sort.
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
    // A short list is scored on the spot and shown in the same call. A longer one is copied and
    // searched in the background so typing is not held up.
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
    auto alive = lifetime_.weak();
    background_.run([this, &queue = mainQueue_, alive, task, captured, selectedProfile, keepingSelection] {
        auto positions = wonderbarFavoriteMatches(*captured, task->query, *task->token);
        queue.post([this, alive, task, captured, positions = std::move(positions), selectedProfile,
                    keepingSelection] {
            auto* engine = Lifetime<SuggestionEngine>::get(alive);
            if (!engine || !isCurrentTask(*task)) return;
            SuggestionStore& window = *task->store;
            if (window.selectedProfileID() != selectedProfile) return;
            const Profile* current = window.profile(selectedProfile);
            // The positions count in the copy. They are used only while the bookmarks still equal
            // it, so a bookmark edited or removed meanwhile is not shown in its old form.
            if (!current || current->favorites != *captured) return;
            localSearching.setIfChanged(false);
            std::vector<Suggestion> rows;
            for (std::size_t position : positions) rows.push_back(bookmarkRow((*captured)[position]));
            publish(rows, keepingSelection);
        });
    });
}

}  // namespace mirl
