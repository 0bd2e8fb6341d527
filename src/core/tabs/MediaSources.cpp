/*
 * Maintains a tab's media list from reports that its page's frames send again and again. Each
 * report is parsed, merged with the still fresh sources of other frames, and published only if
 * something a view shows has changed. Freshness therefore rests on framesSeen_, which every
 * accepted report renews, and not on the times inside the published list. A delayed task drops the
 * sources of frames that have fallen silent, and the names of frames from the document just left
 * are barred from reporting.
 */
#include "core/tabs/MediaSources.h"

#include <algorithm>
#include <cmath>

#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

constexpr std::size_t largestReport = 12;
constexpr std::size_t largestElementID = 20;
// The expiry waits a little past the freshness window, so a frame is surely stale when it runs.
constexpr std::chrono::milliseconds expiryDelay{8100};
// Lower bound for the wait, for a frame whose time is already up when the task is scheduled.
constexpr std::chrono::milliseconds shortestExpiryDelay{100};
// The frame names a document's check remembers; a page with more frames than this has made
// them to no purpose.
constexpr std::size_t maximumRememberedFrames = 1024;

// A number field; 0 when absent, not a number, infinite or NaN.
double finiteNumber(const JsonValue& entry, std::string_view key) {
    // NaN has to go here, because std::clamp and std::max in the parser would hand it through
    // unchanged.
    double value = numberMember(entry, key).value_or(0);
    return std::isfinite(value) ? value : 0;
}

}  // namespace

bool MediaSource::sameContent(const MediaSource& other) const {
    return id == other.id && title == other.title && artist == other.artist &&
           artworkURL == other.artworkURL && paused == other.paused && muted == other.muted &&
           volume == other.volume && position == other.position && duration == other.duration &&
           supportsAirPlay == other.supportsAirPlay && pictureInPicture == other.pictureInPicture;
}

std::optional<Url> mediaArtworkURL(std::string_view text) {
    if (text.size() > 4096) return std::nullopt;
    auto url = Url::parse(text);
    if (!url || url->scheme() != "https" || !url->host() || url->host()->empty() || url->hasUserInfo())
        return std::nullopt;
    return url;
}

std::vector<MediaSource> parseMediaSources(const std::string& frameName, const JsonValue& sources,
                                           std::uint64_t frame, const std::vector<MediaSource>& current,
                                           std::chrono::nanoseconds now) {
    std::vector<MediaSource> parsed;
    if (!sources.isArray()) return parsed;
    std::size_t looked = 0;
    for (const auto& entry : sources.asArray()) {
        // Rejected entries count as well: twelve bad ones followed by a good one yield nothing.
        if (looked++ == largestReport) break;
        if (!entry.isObject() || entry.size() == 0) continue;
        const std::string* elementID = stringMember(entry, "id");
        const std::string* title = stringMember(entry, "title");
        // The title must be present but may be empty; an entry without an artist is still
        // accepted.
        if (!elementID || characterCount(*elementID) > largestElementID || !title) continue;
        MediaSource source;
        source.id = frameName + ":" + *elementID;
        source.elementID = *elementID;
        source.frameID = frameName;
        source.frame = frame;
        source.title = characterPrefix(*title, 200);
        if (const std::string* artist = stringMember(entry, "artist")) source.artist = characterPrefix(*artist, 120);
        // A source that does not state its playback counts as paused, so playsAudio() is not set
        // off by an incomplete entry.
        source.paused = boolMember(entry, "paused").value_or(true);
        source.muted = boolMember(entry, "muted").value_or(false);
        source.volume = std::clamp(finiteNumber(entry, "volume"), 0.0, 1.0);
        source.position = std::max(finiteNumber(entry, "position"), 0.0);
        source.duration = std::max(finiteNumber(entry, "duration"), 0.0);
        if (const std::string* artwork = stringMember(entry, "artwork"))
            source.artworkURL = mediaArtworkURL(*artwork);
        source.supportsAirPlay = boolMember(entry, "airplay").value_or(false);
        source.pictureInPicture = boolMember(entry, "pip").value_or(false);
        // apply() sorts by firstSeen, so taking over the old time holds a source's place in the
        // list. New sources of one report share the same time and keep the report's order through
        // the stable sort.
        auto known = std::find_if(current.begin(), current.end(),
                                  [&](const MediaSource& other) { return other.id == source.id; });
        source.firstSeen = known != current.end() ? known->firstSeen : now;
        source.updated = now;
        parsed.push_back(std::move(source));
    }
    return parsed;
}

TabMediaSources::TabMediaSources(Clock& clock, MainQueue& queue) : clock_(clock), queue_(queue) {}

// The expiry task holds a bare this and must not run after the object is gone.
TabMediaSources::~TabMediaSources() { cancelExpiry(); }

std::chrono::nanoseconds TabMediaSources::lastSeen(const MediaSource& source) const {
    // A heartbeat with unchanged content renews only framesSeen_, so source.updated can be much
    // older than the frame's last report. It serves only when the frame has no entry.
    auto seen = framesSeen_.find(source.frameID);
    return seen != framesSeen_.end() ? seen->second : source.updated;
}

void TabMediaSources::forgetStaleFrames(std::chrono::nanoseconds now) {
    // Exact counterpart of the "< freshness" tests elsewhere: an entry goes at 8 seconds, just
    // when its sources stop counting as fresh.
    std::erase_if(framesSeen_, [&](const auto& entry) { return now - entry.second >= freshness; });
}

void TabMediaSources::apply(const std::string& frameName, const JsonValue& sources, std::uint64_t frame) {
    if (leftFrames_.contains(frameName)) return;
    // The page decides how many frames it has; names beyond a bound are not remembered.
    if (documentFrames_.size() < maximumRememberedFrames) documentFrames_.insert(frameName);
    auto now = clock_.monotonic();
    auto reported = parseMediaSources(frameName, sources, frame, media.get(), now);
    // Recorded for an empty report too, and before scheduleExpiry(), which derives its delay from
    // these times.
    framesSeen_[frameName] = now;
    std::vector<MediaSource> merged;
    // The reporting frame's old sources are left out whatever their age; its new report replaces
    // them, and an empty one thereby removes them.
    for (const auto& source : media.get())
        if (source.frameID != frameName && now - lastSeen(source) < freshness) merged.push_back(source);
    std::move(reported.begin(), reported.end(), std::back_inserter(merged));
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MediaSource& a, const MediaSource& b) { return a.firstSeen < b.firstSeen; });
    bool differs = merged.size() != media->size();
    // The loop runs only when both lists have the same length, which keeps the index into media in
    // range.
    for (std::size_t i = 0; !differs && i < merged.size(); ++i)
        differs = !merged[i].sameContent(media.get()[i]);
    // A heartbeat that changes only the times keeps the published list as it is.
    if (differs) media = std::move(merged);
    forgetStaleFrames(now);
    scheduleExpiry();
}

std::vector<MediaSource> TabMediaSources::visibleMedia() const {
    // Staleness is tested here as well, since the expiry task runs about 0.1 seconds after a
    // source goes stale and it would still be listed in between.
    auto now = clock_.monotonic();
    std::vector<MediaSource> visible;
    for (const auto& source : media.get())
        if (!dismissedMedia->contains(source.id) && now - lastSeen(source) < freshness)
            visible.push_back(source);
    return visible;
}

bool TabMediaSources::playsAudio() const {
    return std::any_of(media->begin(), media->end(),
                       [](const MediaSource& source) { return !source.paused && !source.muted; });
}

// Leaves documentFrames_ and leftFrames_ alone, so frames barred by leaveDocument() stay barred.
void TabMediaSources::reset() {
    cancelExpiry();
    framesSeen_.clear();
    if (!media->empty()) media = std::vector<MediaSource>{};
    if (!dismissedMedia->empty()) dismissedMedia = std::set<std::string>{};
}

void TabMediaSources::leaveDocument() {
    leftFrames_ = std::move(documentFrames_);
    // A moved-from set has no guaranteed content, so it is emptied explicitly before the new
    // document's names are collected.
    documentFrames_.clear();
    reset();
}

void TabMediaSources::expireStaleMedia() {
    // The task has now run. Were its id kept, scheduleExpiry() would take it for a pending one and
    // plan no further check.
    expiry_.reset();
    auto now = clock_.monotonic();
    std::vector<MediaSource> kept;
    for (const auto& source : media.get())
        if (now - lastSeen(source) < freshness) kept.push_back(source);
    // Filtering can only remove sources, so an equal size means an unchanged list.
    if (kept.size() != media->size()) media = std::move(kept);
    forgetStaleFrames(now);
    scheduleExpiry();
}

void TabMediaSources::scheduleExpiry() {
    if (media->empty()) return cancelExpiry();
    // A pending task is not moved when a frame reports again; it finds the sources fresh and plans
    // the next check itself.
    if (expiry_) return;
    auto now = clock_.monotonic();
    std::optional<std::chrono::nanoseconds> oldest;
    for (const auto& source : media.get()) {
        auto seen = framesSeen_.find(source.frameID);
        if (seen != framesSeen_.end() && (!oldest || seen->second < *oldest)) oldest = seen->second;
    }
    auto delay =
        std::max<std::chrono::nanoseconds>(expiryDelay - (now - oldest.value_or(now)), shortestExpiryDelay);
    // The delay counts from the frame silent longest: last heard 3 seconds ago, it gives 8.1 - 3 =
    // 5.1 seconds. At 9 seconds the result would be negative and becomes 0.1; with no recorded
    // frame the full 8.1 seconds apply.
    expiry_ = queue_.postAfter(delay, [this] { expireStaleMedia(); });
}

void TabMediaSources::cancelExpiry() {
    if (expiry_) queue_.cancel(*expiry_);
    expiry_.reset();
}

}  // namespace mirl
