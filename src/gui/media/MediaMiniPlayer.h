#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/centerbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>

#include <memory>

#include "core/media/MediaArtwork.h"
#include "core/media/MediaMiniPlayerState.h"
#include "core/sites/IconImage.h"
#include "core/tabs/MediaSources.h"
#include "gui/media/MediaScrubber.h"
#include "gui/media/MediaVolumeControls.h"
#include "gui/media/PlayerActionStyle.h"
#include "gui/media/TitleViewport.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class BrowserTab;
class WindowContext;

// The sidebar's card for one media element of a tab: compact, a row of the artwork, the
// scrolling title and the expand button (under the pointer the artwork turns into a close glyph
// and a play/pause button shows at the title's end); expanded, also the subtitle, the position
// with its times, back, play/pause, forward and the volume. Every command goes to the page,
// whose next report shows its effect.
class MediaMiniPlayer : public Gtk::Box {
public:
    // A click on the card selects its tab through `actions`.
    MediaMiniPlayer(WindowContext& window, WindowActions actions, const std::shared_ptr<BrowserTab>& tab,
                    const MediaSource& source);
    ~MediaMiniPlayer() override;

    // The page's newest report of the source.
    void update(const MediaSource& source);
    const MediaSource& source() const { return source_; }
    const MediaMiniPlayerState& state() const { return state_; }

    void toggleExpanded();
    // Hides the card until the page shows other media; the media keeps playing.
    void dismiss();
    void selectTab();
    void setHovered(bool hovered);
    void openMenu();

    Gtk::Button& artworkButton() { return artwork_; }
    Gtk::Button& titleButton() { return titleButton_; }
    MarqueeTitle& title() { return title_; }
    TitleViewport& subtitle() { return subtitle_; }
    PlayerActionButton& overlayButton() { return overlay_; }
    PlayerActionButton& expandButton() { return expand_; }
    PlayerActionButton& backButton() { return back_; }
    PlayerActionButton& playButton() { return play_; }
    PlayerActionButton& forwardButton() { return forward_; }
    PlayerActionButton& volumeButton() { return volumeButton_; }
    MediaScrubber& positionScrubber() { return position_; }
    MediaVolumeControls& volumeControls() { return volume_; }
    const Gtk::Label& elapsedText() const { return elapsed_; }
    // The page's artwork once it has loaded; none while the site icon stands in.
    const IconImageRef& artwork() const { return artworkImage_; }
    const Gtk::Label& remainingText() const { return remaining_; }
    bool showsTimeline() const { return timeline_.get_visible(); }
    // The layout has reached the one chosen last (its transition has ended).
    bool settled() const { return expanded_.get_child_revealed() == state_.expanded(); }
    bool updatePending() const { return tabUpdate_.pending(); }

private:
    void send(const std::string& action, double value);
    void refresh();
    void showArtwork();
    void showTimes();
    void layoutSettled();
    bool reduceMotion() const;

    WindowContext& window_;
    WindowActions actions_;
    std::weak_ptr<BrowserTab> tab_;
    MediaSource source_;
    MediaMiniPlayerState state_;
    std::optional<MediaMiniPlayerState::Toggle> lastToggle_;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button artwork_;
    Gtk::Overlay artworkStack_;
    Gtk::Box picture_;
    IconImageRef shownIcon_;
    IconImageRef shownArtwork_;
    bool iconShown_ = false;
    int shownSize_ = 0;
    TarnveldIcon closeGlyph_;
    Gtk::Overlay titleArea_;
    Gtk::Button titleButton_;
    Gtk::Box titleColumn_{Gtk::Orientation::VERTICAL, 3};
    MarqueeTitle title_;
    TitleViewport subtitle_;
    PlayerActionButton overlay_;
    PlayerActionButton expand_;

    Gtk::Revealer expanded_;
    Gtk::Box expandedColumn_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Box timeline_{Gtk::Orientation::VERTICAL, 0};
    MediaScrubber position_;
    Gtk::Box timeRow_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label elapsed_;
    Gtk::Label remaining_;
    Gtk::CenterBox transport_;
    Gtk::Box transportMiddle_{Gtk::Orientation::HORIZONTAL, 8};
    PlayerActionButton back_;
    PlayerActionButton play_;
    PlayerActionButton forward_;
    PlayerActionButton volumeButton_;
    Gtk::Revealer volumeRevealer_;
    MediaVolumeControls volume_;

    MediaArtworkLoader artworkLoader_;
    IconImageRef artworkImage_;

    std::unique_ptr<Gtk::PopoverMenu> menu_;
    std::unique_ptr<HoverTracking> hover_;
    ViewUpdate tabUpdate_{[this] { refresh(); }};
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
