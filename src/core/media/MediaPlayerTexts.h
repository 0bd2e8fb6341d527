#pragma once

#include <optional>
#include <string>

#include "core/base/Url.h"

namespace mirl {

// A duration worth a scrubber: finite and above 0 (live streams report 0).
bool mediaHasTimeline(double duration);

// The player's second line: the artist, else the tab's host, else "playing in this tab"; a
// source without a timeline adds " · live".
std::string mediaSubtitleText(const std::string& artist, double duration, const std::optional<Url>& tabURL);

// A volume as a whole percentage, halves away from zero: 0.125 is "13%".
std::string mediaVolumePercentText(double volume);

// What is left of the playback after `position`, never below "−0:00".
std::string mediaRemainingText(double position, double duration);

// The position scrubber's spoken value: "0:45 of 1:30".
std::string mediaPositionValueText(double position, double duration);

// The labels of the player's buttons, by their state.
std::string mediaPlayPauseLabel(bool paused);
std::string mediaMuteLabel(bool muted);

}  // namespace mirl
