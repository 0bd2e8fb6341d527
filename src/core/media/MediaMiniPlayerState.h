#pragma once

#include <string>
#include <vector>

namespace mirl {

// A player card's own state: its layout, the pointer over it and the volume panel. The card
// shows what this decides; the source's state comes only from the page's reports.
class MediaMiniPlayerState {
public:
    explicit MediaMiniPlayerState(bool startsExpanded = false) : expanded_(startsExpanded) {}

    bool expanded() const { return expanded_; }
    bool hovered() const { return hovered_; }
    bool finishingCollapse() const { return finishingCollapse_; }
    bool compactHoverSuppressed() const { return compactHoverSuppressed_; }
    int expansionGeneration() const { return expansionGeneration_; }
    bool volumeOpen() const { return volumeOpen_; }

    // One switch of the layout, for its settling to name.
    struct Toggle {
        int generation = 0;
        bool wasExpanded = false;
    };
    // Switches between the compact and the expanded layout; the volume panel closes.
    Toggle toggleExpanded(bool reduceMotion);
    // The layout change of `toggle` has settled: a collapse that no newer switch overtook ends
    // its finishing phase. True when that changed anything.
    bool toggleSettled(const Toggle& toggle);
    // The pointer entered or left the card; leaving ends the suppression after a collapse.
    void setHovered(bool hovered);
    void toggleVolume() { volumeOpen_ = !volumeOpen_; }

    // The compact play/pause button over the title's end: shown, and taking clicks.
    bool overlayVisible() const;
    bool overlayTakesPointer() const;
    // The strip of the title hidden under that button.
    double titleTrailingInset() const;
    // A press on the artwork dismisses the card while the pointer is over it, else selects the tab.
    bool artworkDismisses() const { return hovered_; }

    std::string artworkLabel(const std::string& title) const;
    std::string expandLabel() const { return expanded_ ? "collapse player" : "expand player"; }
    std::string volumeLabel() const { return volumeOpen_ ? "hide volume" : "show volume"; }

    enum class MenuAction { toggleLayout, mute, airplay, dismiss };
    struct MenuItem {
        std::string label;
        MenuAction action;
    };
    std::vector<MenuItem> menu(bool muted, bool supportsAirPlay) const;

private:
    bool expanded_;
    bool hovered_ = false;
    bool finishingCollapse_ = false;
    bool compactHoverSuppressed_ = false;
    int expansionGeneration_ = 0;
    bool volumeOpen_ = false;
};

// The title's label, and the artwork's while the pointer is away: "open " and the title.
std::string mediaOpenLabel(const std::string& title);

}  // namespace mirl
