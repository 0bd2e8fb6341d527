/*
 * Answers history searches as jobs on a serial queue, using texts prepared once per visit. A
 * search job brings the cache to the asked revision, tests each text against the query and groups
 * the matches into sections. Plain byte search comes first; a hit found only through an
 * alternative word must also earn a document score. Announced revisions set a floor below which
 * searches are refused, and unchanged visits carry their texts and documents over from one rebuild
 * to the next.
 */
#include "core/library/HistorySearch.h"

#include <cstring>

#include "core/base/UnicodeText.h"
#include "core/base/Url.h"
#include "core/library/HistoryPreparation.h"

namespace mirl {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// An empty needle counts as not found, so an empty query or pattern cannot match every visit.
bool containsBytes(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

std::string withoutWww(std::string_view host) {
    std::string out(host);
    for (auto at = out.find("www."); at != std::string::npos; at = out.find("www.", at)) out.erase(at, 4);
    return out;
}

// Parses the address in full only when the plain split gives nothing; an address without a host
// yields an empty string.
std::string hostOf(const std::string& address) {
    if (auto parts = plainUrlParts(address)) return lowercased(withoutWww(parts->host));
    auto url = Url::parse(address);
    if (!url || !url->host()) return {};
    return lowercased(withoutWww(*url->host()));
}

}  // namespace

// Lays the six parts end to end in the order the accessors read them, and both branches must keep
// that order. A percent sign rules out the short branch because the corpus holds the decoded
// address.
HistorySearchText HistorySearchText::make(const Visit& visit) {
    // Most visits' titles and addresses fold like ASCII text: then lower-casing them is all the
    // folding and composing there is, and the corpus is the two lowered texts, so the parts are
    // written straight into the buffer without the Unicode passes and their copies.
    if (visit.address.find('%') == std::string::npos && foldsLikeAscii(visit.title) &&
        foldsLikeAscii(visit.address)) {
        const std::string host = hostOf(visit.address);
        HistorySearchText text;
        auto& buffer = text.buffer_;
        const std::size_t title = visit.title.size(), address = visit.address.size();
        // This is the exact final size. A title of 2 bytes, an address of 11 and a host of 4 need
        // 3 * 13 + 1 + 4 = 44, with ends at 2, 13, 15, 26, 30 and 44.
        buffer.reserve(3 * (title + address) + 1 + host.size());
        auto lowered = [&](std::string_view part) {
            for (char c : part) buffer += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        };
        buffer += visit.title;
        text.ends_[0] = buffer.size();
        buffer += visit.address;
        text.ends_[1] = buffer.size();
        lowered(visit.title);
        text.ends_[2] = buffer.size();
        lowered(visit.address);
        text.ends_[3] = buffer.size();
        buffer += host;
        text.ends_[4] = buffer.size();
        // The corpus is copied from the lowered parts already in the buffer, which start where
        // parts 1 and 2 end. Lowering went byte for byte, so the original lengths still hold.
        buffer.append(buffer, text.ends_[1], title);
        buffer += ' ';
        buffer.append(buffer, text.ends_[2], address);
        text.ends_[5] = buffer.size();
        return text;
    }
    const std::string lowerTitle = lowercased(visit.title);
    const std::string lowerAddress = lowercased(visit.address);
    const std::string host = hostOf(visit.address);
    const LocalPageSearch::Text corpus(LocalPageSearch::Document::corpusOf(visit.title, visit.address));
    const std::string_view parts[partCount] = {visit.title,  visit.address, lowerTitle,
                                               lowerAddress, host,          corpus.bytes};
    HistorySearchText text;
    std::size_t size = 0;
    for (auto part : parts) size += part.size();
    text.buffer_.reserve(size);
    for (std::size_t i = 0; i < partCount; ++i) {
        text.buffer_ += parts[i];
        text.ends_[i] = text.buffer_.size();
    }
    return text;
}

// Tries the whole lowered query first, then the pattern groups, each of which must be found in the
// corpus by its front pattern or a later one. With groups {car, auto} and {red}, a corpus of "red
// car" is direct, "red auto" is expanded and "car" alone is none.
HistoryTextMatch matchHistoryText(const HistorySearchText& text, const LocalPageSearch::Query& query,
                                  std::string_view lowerQuery) {
    if (!lowerQuery.empty() &&
        (startsWith(text.host(), lowerQuery) || startsWith(text.address(), lowerQuery)))
        return HistoryTextMatch::direct;
    if (containsBytes(text.title(), lowerQuery) || containsBytes(text.address(), lowerQuery))
        return HistoryTextMatch::direct;
    // Without this the loop below would not run and each remaining visit would come out as direct.
    if (query.patterns.empty()) return HistoryTextMatch::none;
    bool expanded = false;
    for (const auto& group : query.patterns) {
        if (!group.front().empty() && containsBytes(text.corpus(), group.front())) continue;
        bool satisfied = false;
        for (std::size_t i = 1; i < group.size() && !satisfied; ++i)
            satisfied = !group[i].empty() && containsBytes(text.corpus(), group[i]);
        if (!satisfied) return HistoryTextMatch::none;
        expanded = true;
    }
    return expanded ? HistoryTextMatch::expanded : HistoryTextMatch::direct;
}

HistorySearchCache::HistorySearchCache(std::shared_ptr<WordEmbeddingSource> embedding)
    : embeddingSource_(std::move(embedding)) {}

// Announcements older than the newest are ignored, so the floor never drops. If a search for
// revision 5 ran before 5 was announced, its texts are already right and stay, even with `reset`.
// Otherwise clearing revision_ forces a rebuild, which without `reset` can still reuse unchanged
// texts.
void HistorySearchCache::invalidate(std::uint64_t revision, bool reset) {
    if (revision < minimumRevision_) return;
    minimumRevision_ = revision;
    if (revision_ && *revision_ >= revision) return;
    if (reset) {
        texts_.clear();
        semanticDocuments_.clear();
    }
    revision_.reset();
}

std::shared_ptr<const WordEmbedding> HistorySearchCache::embedding() {
    if (!embeddingLoaded_) {
        // Set before loading, so a source that gives null is not asked again on the next call.
        embeddingLoaded_ = true;
        if (embeddingSource_) embedding_ = embeddingSource_->load();
    }
    return embedding_;
}

// Builds the new lists beside the old ones and swaps them in at the end, so a cancelled rebuild
// leaves texts, documents and revision as they were. Entries follow the order of `visits`, which
// lets search() return their positions as visit indices.
bool HistorySearchCache::rebuild(const std::vector<Visit>& visits, std::uint64_t revision,
                                 const CancellationToken& cancelled) {
    std::unordered_map<Uuid, std::size_t> byID;
    byID.reserve(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) byID[texts_[i].visitID] = i;
    std::vector<CachedText> texts;
    texts.reserve(visits.size());
    std::unordered_map<Uuid, LocalPageSearch::Document> documents;
    std::size_t made = 0;
    for (std::size_t i = 0; i < visits.size(); ++i) {
        if (i % historyCancellationInterval == 0 && cancelled.isCancelled()) return false;
        const auto& visit = visits[i];
        auto old = byID.find(visit.id);
        if (old != byID.end()) {
            const auto& cached = texts_[old->second];
            if (cached.text->visitTitle() == visit.title && cached.text->visitAddress() == visit.address) {
                texts.push_back(cached);
                // Copied and not moved, since a later cancellation must leave the old documents
                // whole. Documents of changed or removed visits are left behind here.
                if (auto document = semanticDocuments_.find(visit.id); document != semanticDocuments_.end())
                    documents.insert(*document);
                continue;
            }
        }
        texts.push_back(
            {visit.id, std::make_shared<const HistorySearchText>(HistorySearchText::make(visit))});
        ++made;
    }
    texts_ = std::move(texts);
    semanticDocuments_ = std::move(documents);
    revision_ = revision;
    madeTexts_ = made;
    return true;
}

// No value means refused or cancelled, while an empty list means nothing matched. `visits` is read
// only by a rebuild, so one revision must stand for one history.
std::optional<std::vector<std::size_t>> HistorySearchCache::search(const std::vector<Visit>& visits,
                                                                   std::uint64_t revision, std::string_view query,
                                                                   const CancellationToken& cancelled) {
    if (cancelled.isCancelled() || revision < minimumRevision_) return std::nullopt;
    if (revision_ != revision && !rebuild(visits, revision, cancelled)) return std::nullopt;
    LocalPageSearch::Query prepared(query, [this] { return embedding(); });
    std::string lowerQuery = lowercased(query);
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (i % historyCancellationInterval == 0 && cancelled.isCancelled()) return std::nullopt;
        const auto& cached = texts_[i];
        auto match = matchHistoryText(*cached.text, prepared, lowerQuery);
        // Only an expanded match pays for a document, which is built at first need and kept for
        // later searches.
        if (match == HistoryTextMatch::expanded) {
            auto document = semanticDocuments_.find(cached.visitID);
            if (document == semanticDocuments_.end())
                document =
                    semanticDocuments_
                        .emplace(cached.visitID, LocalPageSearch::Document(cached.text->visitTitle(),
                                                                           cached.text->visitAddress()))
                        .first;
            if (!prepared.score(document->second)) match = HistoryTextMatch::none;
        }
        if (match != HistoryTextMatch::none) matches.push_back(i);
    }
    // Catches a cancellation set since the loop's last check.
    if (cancelled.isCancelled()) return std::nullopt;
    return matches;
}

bool HistorySearchCache::prepare(const std::vector<Visit>& visits, std::uint64_t revision,
                                 const CancellationToken& cancelled) {
    if (cancelled.isCancelled() || revision < minimumRevision_) return false;
    return revision_ == revision || rebuild(visits, revision, cancelled);
}

HistorySearchWorker::HistorySearchWorker(BackgroundQueue& background, std::shared_ptr<WordEmbeddingSource> embedding)
    : queue_(background), cache_(std::make_shared<HistorySearchCache>(std::move(embedding))) {}

void HistorySearchWorker::invalidate(std::uint64_t revision, bool reset) {
    // The job holds its own share of the cache, so the cache lives as long as the job does,
    // whatever happens to the worker.
    queue_.run([cache = cache_, revision, reset] { cache->invalidate(revision, reset); });
}

void HistorySearchWorker::prepare(std::shared_ptr<const HistorySearchSource> source, std::uint64_t revision,
                                  std::shared_ptr<const CancellationToken> cancelled) {
    queue_.run([cache = cache_, source = std::move(source), revision, cancelled = std::move(cancelled)] {
        cache->prepare(source->visits, revision, *cancelled);
    });
}

void HistorySearchWorker::search(std::shared_ptr<const HistorySearchSource> source, std::uint64_t revision,
                                 std::string query, HistoryCalendar calendar,
                                 std::shared_ptr<const CancellationToken> cancelled, Done done) {
    queue_.run([cache = cache_, source = std::move(source), revision, query = std::move(query),
                calendar = std::move(calendar), cancelled = std::move(cancelled), done = std::move(done)] {
        auto matches = cache->search(source->visits, revision, query, *cancelled);
        if (!matches) return done(std::nullopt);
        HistorySearchResult result;
        // When all visits match, the planning is skipped and `sections` stays empty, as it also
        // does when none match; the size of `matches` tells the two apart.
        if (matches->size() != source->visits.size()) {
            HistoryRun run;
            run.visits.reserve(matches->size());
            run.days.reserve(matches->size());
            for (auto index : *matches) {
                // The pointers reach into the source, which the job keeps alive, and `days` must
                // run parallel to `visits`. For matches {4, 9} the sections speak of positions 0
                // and 1, not of 4 and 9.
                run.visits.push_back(&source->visits[index]);
                run.days.push_back(source->days[index]);
            }
            CalendarDays days(calendar);
            result.sections = planHistorySections(run, source->dayTitles, days);
        }
        result.matches = std::move(*matches);
        // Asked once more because the section planning makes no cancellation check of its own.
        if (cancelled->isCancelled()) return done(std::nullopt);
        done(std::move(result));
    });
}

}  // namespace mirl
