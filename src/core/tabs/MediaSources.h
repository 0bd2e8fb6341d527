#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/JsonValue.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/UrlValue.h"

namespace mirl {

// One audio or video element a page reported.
struct MediaSource {
    // The reporting frame's name, ":" and the element id: how commands and dismissals name it.
    std::string id;
    std::string elementID;
    std::string frameID;
    // The engine's id of the frame that posted the report; commands run there.
    std::uint64_t frame = 0;
    std::string title;
    std::string artist;
    bool paused = true;
    bool muted = false;
    double volume = 0;
    double position = 0;
    double duration = 0;
    std::optional<Url> artworkURL;
    bool supportsAirPlay = false;
    bool pictureInPicture = false;
    // Monotonic times.
    std::chrono::nanoseconds firstSeen{0};
    std::chrono::nanoseconds updated{0};

    // Everything a view shows; frame and times left out.
    bool sameContent(const MediaSource& other) const;
};

// An https image address of at most 4096 bytes without user name or password.
std::optional<Url> mediaArtworkURL(std::string_view text);

// Reads the entries of one frame's report (at most the first 12); entries that fail a check
// are skipped. `current` gives the first-seen time of sources already known.
std::vector<MediaSource> parseMediaSources(const std::string& frameName, const JsonValue& sources,
                                           std::uint64_t frame, const std::vector<MediaSource>& current,
                                           std::chrono::nanoseconds now);

// The media of one tab: each frame's sources, kept while that frame keeps reporting.
class TabMediaSources {
public:
    static constexpr std::chrono::seconds freshness{8};

    TabMediaSources(Clock& clock, MainQueue& queue);
    ~TabMediaSources();
    TabMediaSources(const TabMediaSources&) = delete;
    TabMediaSources& operator=(const TabMediaSources&) = delete;

    sigc::signal<void()> objectWillChange;
    // Ordered by first appearance.
    Published<std::vector<MediaSource>> media{objectWillChange, {}};
    // Sources the user closed in a player; they stay in `media` until the next navigation.
    Published<std::set<std::string>> dismissedMedia{objectWillChange, {}};

    // Applies one frame's report; an empty one removes that frame's sources at once.
    void apply(const std::string& frameName, const JsonValue& sources, std::uint64_t frame);
    // Sources neither dismissed nor stale, in order.
    std::vector<MediaSource> visibleMedia() const;
    // Any source plays with sound (dismissed and stale ones count).
    bool playsAudio() const;
    // A navigation or a released page: everything goes.
    void reset();
    // The tab's page now shows another document: everything goes, and the media scripts of the
    // document left (every frame name reported since the last such change) are heard no more. A
    // report of theirs that comes late never lists the old page's media on the new one; the new
    // document's scripts report under names of their own.
    void leaveDocument();
    void expireStaleMedia();

private:
    std::chrono::nanoseconds lastSeen(const MediaSource& source) const;
    void forgetStaleFrames(std::chrono::nanoseconds now);
    void scheduleExpiry();
    void cancelExpiry();

    Clock& clock_;
    MainQueue& queue_;
    std::map<std::string, std::chrono::nanoseconds> framesSeen_;
    // The frame names of the document shown, and those of the one left before it.
    std::set<std::string> documentFrames_;
    std::set<std::string> leftFrames_;
    std::optional<MainQueue::TaskID> expiry_;
};

}  // namespace mirl
