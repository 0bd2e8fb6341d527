/*
 * Builds the player's short texts from plain values, leaving clock formatting to mediaTimeText. A
 * duration that mediaHasTimeline refuses marks the subtitle as live.
 */
#include "core/media/MediaPlayerTexts.h"

#include <algorithm>
#include <cmath>

#include "core/media/MediaTimeText.h"

namespace mirl {

bool mediaHasTimeline(double duration) { return std::isfinite(duration) && duration > 0; }

std::string mediaSubtitleText(const std::string& artist, double duration, const std::optional<Url>& tabURL) {
    std::string text;
    if (!artist.empty())
        text = artist;
    else if (tabURL && tabURL->host() && !tabURL->host()->empty())
        text = *tabURL->host();
    else
        text = "playing in this tab";
    if (!mediaHasTimeline(duration)) text += " \u00b7 live";
    return text;
}

std::string mediaVolumePercentText(double volume) {
    // std::round takes halves away from zero.
    const double percent = std::round(volume * 100);
    // Tested after the multiplication, so an overflow to infinity is caught as well as NaN;
    // converting either to an integer would be undefined.
    if (!std::isfinite(percent)) return "0%";
    return std::to_string(static_cast<long long>(percent)) + "%";
}

std::string mediaRemainingText(double position, double duration) {
    // Seconds are cut, not rounded: at 45.5 of 90 this reads "−0:44" beside a position of "0:45".
    // A NaN duration falls to 0 through std::max, as its comparison fails.
    return "\u2212" + mediaTimeText(std::max(0.0, duration - position));
}

std::string mediaPositionValueText(double position, double duration) {
    return mediaTimeText(position) + " of " + mediaTimeText(duration);
}

std::string mediaPlayPauseLabel(bool paused) { return paused ? "play" : "pause"; }
std::string mediaMuteLabel(bool muted) { return muted ? "unmute" : "mute"; }

}  // namespace mirl
