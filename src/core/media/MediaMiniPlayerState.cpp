/*
 * Decides what a player card shows from its layout, the pointer and the volume panel. A collapse
 * with motion runs in two steps: toggleExpanded opens a finishing phase, and the caller hands the
 * returned Toggle to toggleSettled to close it. During that phase the overlay is visible but takes
 * no clicks.
 */
#include "core/media/MediaMiniPlayerState.h"

namespace mirl {

MediaMiniPlayerState::Toggle MediaMiniPlayerState::toggleExpanded(bool reduceMotion) {
    Toggle toggle{++expansionGeneration_, expanded_};
    // The pointer is often still over the card after a collapse; the overlay then stays away, once
    // the finishing phase is over, until the pointer leaves and returns.
    compactHoverSuppressed_ = toggle.wasExpanded;
    finishingCollapse_ = toggle.wasExpanded && !reduceMotion;
    volumeOpen_ = false;
    expanded_ = !expanded_;
    return toggle;
}

bool MediaMiniPlayerState::toggleSettled(const Toggle& toggle) {
    // If a collapse has generation 2 and the card is expanded again before it settles, the count
    // is 3 and the late call for 2 changes nothing. With reduced motion there is no finishing
    // phase to end.
    if (!toggle.wasExpanded || toggle.generation != expansionGeneration_ || expanded_ || !finishingCollapse_)
        return false;
    finishingCollapse_ = false;
    return true;
}

void MediaMiniPlayerState::setHovered(bool hovered) {
    hovered_ = hovered;
    if (!hovered) compactHoverSuppressed_ = false;
}

bool MediaMiniPlayerState::overlayVisible() const {
    return !expanded_ && (finishingCollapse_ || (hovered_ && !compactHoverSuppressed_));
}

bool MediaMiniPlayerState::overlayTakesPointer() const {
    return !expanded_ && hovered_ && !compactHoverSuppressed_ && !finishingCollapse_;
}

double MediaMiniPlayerState::titleTrailingInset() const { return overlayVisible() ? 26 : 0; }

std::string MediaMiniPlayerState::artworkLabel(const std::string& title) const {
    return hovered_ ? "close miniplayer" : mediaOpenLabel(title);
}

std::vector<MediaMiniPlayerState::MenuItem> MediaMiniPlayerState::menu(bool muted,
                                                                       bool supportsAirPlay) const {
    // The first label names the layout the press leads to, not the current one.
    std::vector<MenuItem> items{{expanded_ ? "compact player" : "expanded player", MenuAction::toggleLayout},
                                {muted ? "unmute" : "mute", MenuAction::mute}};
    if (supportsAirPlay) items.push_back({"airplay\u2026", MenuAction::airplay});
    items.push_back({"hide miniplayer", MenuAction::dismiss});
    return items;
}

std::string mediaOpenLabel(const std::string& title) { return "open " + title; }

}  // namespace mirl
