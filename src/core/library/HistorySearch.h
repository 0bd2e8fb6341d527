#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/CancellationToken.h"
#include "core/base/Date.h"
#include "core/base/SerialQueue.h"
#include "core/base/Uuid.h"
#include "core/library/HistoryCalendar.h"
#include "core/library/HistorySections.h"
#include "core/model/Visit.h"
#include "core/search/LocalPageSearch.h"

namespace mirl {

class BackgroundQueue;

// A visit prepared for the history search: made once and kept while its title and address stay.
// Its texts share one buffer, so a long history's texts take few allocations to make and free.
class HistorySearchText {
public:
    static HistorySearchText make(const Visit& visit);

    // The visit's own title and address, as they were when the texts were made.
    std::string_view visitTitle() const { return part(0); }
    std::string_view visitAddress() const { return part(1); }
    std::string_view title() const { return part(2); }    // lower-cased
    std::string_view address() const { return part(3); }  // lower-cased
    // The address's host without any "www.", lower-cased; empty when there is none.
    std::string_view host() const { return part(4); }
    // Title and decoded address, folded, lower-cased and composed.
    std::string_view corpus() const { return part(5); }

private:
    static constexpr std::size_t partCount = 6;
    std::string_view part(std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(buffer_).substr(start, ends_[index] - start);
    }
    std::string buffer_;
    // Where each part ends in the buffer; the next one starts there.
    std::size_t ends_[partCount] = {};
};

// Whether a prepared visit matches a query, and whether only through an alternative word of
// the query (a synonym or a neighbour), which the document scoring then has to confirm.
enum class HistoryTextMatch { none, direct, expanded };
HistoryTextMatch matchHistoryText(const HistorySearchText& text, const LocalPageSearch::Query& query,
                                  std::string_view lowerQuery);

// The search texts of a history between keystrokes and the revision they belong to. Revisions
// keep the answers right whatever order an announcement and a search arrive in: a search for a
// revision older than the newest announced one is refused. Used by one thread at a time.
class HistorySearchCache {
public:
    explicit HistorySearchCache(std::shared_ptr<WordEmbeddingSource> embedding = std::make_shared<NoWordEmbedding>());

    // The history changed: the cache is stale unless already made for `revision` or later; with
    // `reset` its texts go too, so every text is made again.
    void invalidate(std::uint64_t revision, bool reset);
    // The ascending indices of the visits (in history order) that match `query`; none when the
    // revision is older than the newest announced or `cancelled` is set at a check.
    std::optional<std::vector<std::size_t>> search(const std::vector<Visit>& visits, std::uint64_t revision,
                                                   std::string_view query, const CancellationToken& cancelled);

    // Makes the texts of `revision` ahead of its first search; false when refused or cancelled.
    bool prepare(const std::vector<Visit>& visits, std::uint64_t revision, const CancellationToken& cancelled);

    std::optional<std::uint64_t> revision() const { return revision_; }
    std::uint64_t minimumRevision() const { return minimumRevision_; }
    std::size_t textCount() const { return texts_.size(); }
    // How many search texts the last rebuild made afresh.
    std::size_t madeTexts() const { return madeTexts_; }
    std::size_t semanticDocumentCount() const { return semanticDocuments_.size(); }

private:
    // Shared between rebuilds: a visit whose title and address stay keeps its text without a copy.
    struct CachedText {
        Uuid visitID;
        std::shared_ptr<const HistorySearchText> text;
    };
    bool rebuild(const std::vector<Visit>& visits, std::uint64_t revision, const CancellationToken& cancelled);
    std::shared_ptr<const WordEmbedding> embedding();

    std::optional<std::uint64_t> revision_;
    std::uint64_t minimumRevision_ = 0;
    std::vector<CachedText> texts_;
    std::unordered_map<Uuid, LocalPageSearch::Document> semanticDocuments_;
    std::shared_ptr<WordEmbeddingSource> embeddingSource_;
    std::shared_ptr<const WordEmbedding> embedding_;
    bool embeddingLoaded_ = false;
    std::size_t madeTexts_ = 0;
};

// What a background search hands back: the matching visits and, unless they are all of them,
// their sections (indices into `matches`).
struct HistorySearchResult {
    std::vector<std::size_t> matches;
    std::vector<HistorySectionPlan> sections;
};

// The visits a search runs over: the history in order with the days and titles its
// preparation gave.
struct HistorySearchSource {
    std::vector<Visit> visits;
    std::vector<Date> days;
    std::map<Date, std::string> dayTitles;
};

// Searches long histories away from the main thread; its cache is touched by one job at a time.
class HistorySearchWorker {
public:
    using Done = std::function<void(std::optional<HistorySearchResult>)>;

    HistorySearchWorker(BackgroundQueue& background, std::shared_ptr<WordEmbeddingSource> embedding);

    void invalidate(std::uint64_t revision, bool reset);
    // Makes the search texts of a history just shown on the worker's queue, so the first
    // keystroke after the page opened finds them made.
    void prepare(std::shared_ptr<const HistorySearchSource> source, std::uint64_t revision,
                 std::shared_ptr<const CancellationToken> cancelled);
    // Runs the search on the worker's queue and gives the result to `done` there.
    void search(std::shared_ptr<const HistorySearchSource> source, std::uint64_t revision, std::string query,
                HistoryCalendar calendar, std::shared_ptr<const CancellationToken> cancelled, Done done);

private:
    SerialQueue queue_;
    std::shared_ptr<HistorySearchCache> cache_;
};

}  // namespace mirl
