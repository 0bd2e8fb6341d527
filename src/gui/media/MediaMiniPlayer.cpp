/*
 * Shows one media source of a tab as a card and turns clicks into commands to that tab. Reports
 * come in through update(), and refresh() then sets the card from source_, state_ and the tab;
 * playback commands go out through send() and leave source_ alone. Layout, hover and the volume
 * panel live in state_, so a change to them is followed by refresh(). The tab is held weakly, so
 * each use locks it first and copes with its absence. When the layout's transition ends,
 * layoutSettled() hands the toggle back to state_ and may refresh once more.
 */
#include "gui/media/MediaMiniPlayer.h"

#include <gdkmm/memorytexture.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/media/MediaPlayerTexts.h"
#include "core/media/MediaTimeText.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/SiteIconView.h"
#include "gui/ui/TextureDrawing.h"

namespace mirl {

namespace {
constexpr int layoutDuration = 340;  // ms, the settling of the card's spring
constexpr int volumeDuration = 180;

void plain(Gtk::Button& button) {
    button.set_has_frame(false);
    button.add_css_class("mirl-media-plain");
}

// The page's artwork filling a square frame, its proportions kept and the overhang cut off.
class ArtworkPicture : public Gtk::Widget {
public:
    // The image needs a width and height above zero, since drawing divides by both; showArtwork()
    // checks this. The pixels are four bytes each in rows without padding, hence the stride of
    // width * 4. Glib::Bytes copies them, so the image may go away afterwards.
    ArtworkPicture(const IconImage& image, int side) : side_(side) {
        auto bytes = Glib::Bytes::create(image.rgba.data(), image.rgba.size());
        texture_ = Gdk::MemoryTexture::create(image.width, image.height, Gdk::MemoryTexture::Format::R8G8B8A8,
                                              bytes, static_cast<gsize>(image.width) * 4);
        add_css_class("mirl-media-artwork-picture");
        set_can_target(false);
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = side_;
        minimumBaseline = naturalBaseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double width = get_width(), height = get_height();
        // The larger ratio covers the frame in both directions. A 400 by 200 image in a 32 by 32
        // frame gets max(0.08, 0.16) = 0.16, is drawn 64 by 32 and starts at x = -16, so the clip
        // cuts 16 off each side.
        const double scale = std::max(width / texture_->get_width(), height / texture_->get_height());
        const double drawnWidth = texture_->get_width() * scale, drawnHeight = texture_->get_height() * scale;
        graphene_rect_t frame =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        graphene_rect_t area = GRAPHENE_RECT_INIT(
            static_cast<float>((width - drawnWidth) / 2), static_cast<float>((height - drawnHeight) / 2),
            static_cast<float>(drawnWidth), static_cast<float>(drawnHeight));
        gtk_snapshot_push_clip(snapshot->gobj(), &frame);
        appendTexture(snapshot->gobj(), texture_->gobj(), area);
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    Glib::RefPtr<Gdk::Texture> texture_;
    int side_;
};
}  // namespace

// Builds the widgets of both layouts once; refresh() later shows, hides, sizes and relabels them.
// The callbacks given to position_ and volume_ read source_ when they run, so they use the newest
// duration and source.
MediaMiniPlayer::MediaMiniPlayer(WindowContext& window, WindowActions commands,
                                 const std::shared_ptr<BrowserTab>& tab, const MediaSource& source)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4),
      window_(window),
      actions_(std::move(commands)),
      tab_(tab),
      source_(source),
      closeGlyph_(MirlIcon::close, 12),
      subtitle_("mirl-media-subtitle"),
      overlay_(MirlIcon::pause, 20, 200, true, 20, "pause"),
      expand_(MirlIcon::expand, 12, 180, false, 20, "expand player"),
      position_(
          window.application.environment().mainQueue, false, "playback position",
          [this](double value) { return mediaPositionValueText(value, source_.duration); },
          [this](double value) { send("seek", value); }),
      back_(MirlIcon::rewind, 20, 180, false, 24, "back 15 seconds"),
      play_(MirlIcon::pause, 20, 200, true, 28, "pause"),
      forward_(MirlIcon::fastForward, 20, 180, false, 24, "forward 15 seconds"),
      volumeButton_(MirlIcon::volume, 14, 180, false, 24, "show volume"),
      volume_(window.application.environment().mainQueue,
              [this](const std::string& action, double value) { send(action, value); }),
      artworkLoader_(window.application.environment().mainQueue,
                     window.application.environment().background) {
    installMediaStyles();
    add_css_class("mirl-media-player");
    set_valign(Gtk::Align::START);
    set_overflow(Gtk::Overflow::HIDDEN);

    // The artwork, which turns into the close glyph under the pointer.
    plain(artwork_);
    picture_.set_halign(Gtk::Align::CENTER);
    picture_.set_valign(Gtk::Align::CENTER);
    picture_.add_css_class("mirl-media-artwork");
    picture_.set_overflow(Gtk::Overflow::HIDDEN);
    artworkStack_.set_child(picture_);
    closeGlyph_.set_halign(Gtk::Align::CENTER);
    closeGlyph_.set_valign(Gtk::Align::CENTER);
    artworkStack_.add_overlay(closeGlyph_);
    artwork_.set_child(artworkStack_);
    artwork_.set_valign(Gtk::Align::CENTER);
    artwork_.signal_clicked().connect([this] {
        if (state_.artworkDismisses())
            dismiss();
        else
            selectTab();
    });
    header_.append(artwork_);

    // The title and, expanded, the subtitle; the compact play/pause button over the title's end.
    plain(titleButton_);
    titleColumn_.set_valign(Gtk::Align::START);
    title_.set_size_request(-1, 18);
    title_.set_hexpand(true);
    subtitle_.set_size_request(-1, 10);
    subtitle_.add_css_class("mirl-media-subtitle-row");
    titleColumn_.append(title_);
    titleColumn_.append(subtitle_);
    titleButton_.set_child(titleColumn_);
    titleButton_.set_hexpand(true);
    titleButton_.set_overflow(Gtk::Overflow::HIDDEN);
    titleButton_.signal_clicked().connect([this] { selectTab(); });
    titleArea_.set_child(titleButton_);
    titleArea_.set_hexpand(true);
    overlay_.set_halign(Gtk::Align::END);
    overlay_.set_valign(Gtk::Align::CENTER);
    overlay_.add_css_class("mirl-media-fading");
    overlay_.signal_clicked().connect([this] { send("toggle", 0); });
    titleArea_.add_overlay(overlay_);
    header_.append(titleArea_);

    expand_.signal_clicked().connect([this] { toggleExpanded(); });
    header_.append(expand_);
    append(header_);

    // The expanded section: the position and its times, the transport row, the volume.
    elapsed_.add_css_class("mirl-media-time");
    remaining_.add_css_class("mirl-media-time");
    auto* timeSpace = Gtk::make_managed<Gtk::Box>();
    timeSpace->set_hexpand(true);
    timeRow_.append(elapsed_);
    timeRow_.append(*timeSpace);
    timeRow_.append(remaining_);
    timeRow_.set_size_request(-1, 12);
    timeline_.append(position_);
    timeline_.append(timeRow_);
    position_.state().changed.connect([this] { showTimes(); });
    expandedColumn_.append(timeline_);

    back_.signal_clicked().connect([this] { send("skip", -15); });
    play_.signal_clicked().connect([this] { send("toggle", 0); });
    forward_.signal_clicked().connect([this] { send("skip", 15); });
    // The panel is the card's own state, so no report from the page will follow and the card
    // refreshes itself.
    volumeButton_.signal_clicked().connect([this] {
        state_.toggleVolume();
        refresh();
    });
    transportMiddle_.append(back_);
    transportMiddle_.append(play_);
    transportMiddle_.append(forward_);
    transport_.set_center_widget(transportMiddle_);
    volumeButton_.set_halign(Gtk::Align::END);
    transport_.set_end_widget(volumeButton_);
    transport_.set_size_request(-1, 28);
    expandedColumn_.append(transport_);
    volumeRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    volumeRevealer_.set_child(volume_);
    // A fade keeps its size: the closed panel leaves once it has faded out.
    volumeRevealer_.set_visible(false);
    // Runs when a fade ends in either direction. After closing, both conditions are false and the
    // panel gives up its space; if it has been opened again meanwhile, volumeOpen() keeps it
    // visible.
    volumeRevealer_.property_child_revealed().signal_changed().connect(
        [this] { volumeRevealer_.set_visible(state_.volumeOpen() || volumeRevealer_.get_child_revealed()); });
    expandedColumn_.append(volumeRevealer_);
    expanded_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    expanded_.set_child(expandedColumn_);
    expanded_.property_child_revealed().signal_changed().connect([this] { layoutSettled(); });
    append(expanded_);

    // These names pair with the "player." actions in openMenu(); a name changed here alone would
    // leave its menu item disabled.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("layout", [this] { toggleExpanded(); });
    actions->add_action("mute", [this] { send("mute", 0); });
    actions->add_action("airplay", [this] { send("airplay", 0); });
    actions->add_action("dismiss", [this] { dismiss(); });
    insert_action_group("player", actions);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // A raw pointer, because a RefPtr held by the gesture's own handler would be a reference cycle
    // and keep the gesture alive.
    secondary->signal_pressed().connect([this, gesture = secondary.get()](int, double, double) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        openMenu();
    });
    add_controller(secondary);
    hover_ = std::make_unique<HoverTracking>(*this, [this](bool inside) { setHovered(inside); });

    // Of its tab the card shows the address (under the title) and the site icon (for artwork).
    if (tab) {
        connections_.push_back(tab->url.changed().connect([this] { tabUpdate_.schedule(); }));
        if (auto* icons = TabFavicons::of(*tab))
            connections_.push_back(icons->icon.changed().connect([this] { tabUpdate_.schedule(); }));
    }
    connections_.push_back(ChromeSettings::shared().motionChanged().connect([this] { refresh(); }));
    refresh();
}

// The tab and the shared settings can outlive the card and their handlers capture this, so they
// are disconnected first. The popover was attached by hand with set_parent(), and GTK needs it
// unparented before its parent goes.
MediaMiniPlayer::~MediaMiniPlayer() {
    for (auto& connection : connections_) connection.disconnect();
    if (menu_) menu_->unparent();
}

bool MediaMiniPlayer::reduceMotion() const { return ChromeSettings::shared().reduceMotion(); }

void MediaMiniPlayer::update(const MediaSource& source) {
    source_ = source;
    refresh();
}

// Passes a command on together with the newest source_; if the tab is gone or disposed, the
// command is dropped silently. After a click on pause the icon therefore stays until update()
// brings a source with the new paused value.
void MediaMiniPlayer::send(const std::string& action, double value) {
    if (auto tab = tab_.lock(); tab && !tab->isDisposed.get()) tab->controlMedia(source_, action, value);
}

void MediaMiniPlayer::selectTab() {
    if (auto tab = tab_.lock(); tab && !tab->isDisposed.get() && actions_.contains(*tab))
        actions_.selectTab(*tab);
}

// Adds this source's id to a copy of the tab's dismissed ids and assigns the copy back as a whole.
// Nothing is sent to the page, and the card itself stays as it is: taking it away is left to
// whoever reads dismissedMedia.
void MediaMiniPlayer::dismiss() {
    auto tab = tab_.lock();
    if (!tab) return;
    auto dismissed = tab->mediaSources.dismissedMedia.get();
    dismissed.insert(source_.id);
    tab->mediaSources.dismissedMedia = std::move(dismissed);
}

void MediaMiniPlayer::toggleExpanded() {
    // Stored before refresh(), because a revealer without a transition can report its end from
    // inside refresh(), and layoutSettled() needs the new toggle by then.
    lastToggle_ = state_.toggleExpanded(reduceMotion());
    refresh();
    // Without a transition the layout has settled already.
    if (expanded_.get_child_revealed() == state_.expanded()) layoutSettled();
}

// Reached from the revealer's signal and from toggleExpanded(). An end that does not match the
// layout state_ now wants is ignored, as is one before the first toggle, when lastToggle_ is
// empty. The card is refreshed only if toggleSettled() accepts the toggle.
void MediaMiniPlayer::layoutSettled() {
    if (lastToggle_ && expanded_.get_child_revealed() == state_.expanded() &&
        state_.toggleSettled(*lastToggle_))
        refresh();
}

void MediaMiniPlayer::setHovered(bool hovered) {
    if (hovered == state_.hovered()) return;
    state_.setHovered(hovered);
    refresh();
}

void MediaMiniPlayer::openMenu() {
    auto menu = Gio::Menu::create();
    // The items are asked for at each opening, so they match the current layout and the source's
    // muted and AirPlay values.
    for (const auto& item : state_.menu(source_.muted, source_.supportsAirPlay)) {
        const char* action = "player.dismiss";
        switch (item.action) {
            case MediaMiniPlayerState::MenuAction::toggleLayout:
                action = "player.layout";
                break;
            case MediaMiniPlayerState::MenuAction::mute:
                action = "player.mute";
                break;
            case MediaMiniPlayerState::MenuAction::airplay:
                action = "player.airplay";
                break;
            case MediaMiniPlayerState::MenuAction::dismiss:
                action = "player.dismiss";
                break;
        }
        menu->append(item.label, action);
    }
    // The previous popover is still a child of the card, so it is unparented before its owner
    // pointer is replaced.
    if (menu_) menu_->unparent();
    menu_ = std::make_unique<Gtk::PopoverMenu>(menu);
    menu_->set_has_arrow(false);
    menu_->set_parent(*this);
    treatAsMenu(*menu_);
    menu_->popup();
}

// Can run as often as needed: most values are simply set again, while the artwork is loaded and
// its view rebuilt only when their inputs change. Without a tab the subtitle gets no address and
// the picture no site icon.
void MediaMiniPlayer::refresh() {
    auto tab = tab_.lock();
    const bool expanded = state_.expanded();
    const bool still = reduceMotion();
    if (expanded != has_css_class("expanded")) {
        if (expanded)
            add_css_class("expanded");
        else
            remove_css_class("expanded");
    }
    if (still != has_css_class("reduce-motion")) {
        if (still)
            add_css_class("reduce-motion");
        else
            remove_css_class("reduce-motion");
    }
    header_.set_size_request(-1, expanded ? 34 : 22);

    // The artwork.
    const int square = expanded ? 32 : 18;
    artwork_.set_size_request(square, square);
    // Compact, the picture of 14 sits in a button of 18, which leaves 2 on each side; expanded,
    // both are 32.
    picture_.set_size_request(expanded ? 32 : 14, expanded ? 32 : 14);
    // A new address, title or artist loads the artwork again; the site icon stands in meanwhile.
    MediaArtworkIdentity identity{source_.artworkURL, source_.title, source_.artist};
    if (artworkLoader_.identity() != identity) {
        // The old image goes first, or it would stand beside the new title until the load
        // finishes.
        artworkImage_.reset();
        artworkLoader_.load(identity, [this](IconImageRef image) {
            artworkImage_ = std::move(image);
            showArtwork();
        });
    }
    showArtwork();
    picture_.set_opacity(state_.hovered() ? 0 : 1);
    closeGlyph_.set_opacity(state_.hovered() ? 1 : 0);
    setAccessibleLabel(artwork_, state_.artworkLabel(source_.title));

    // The title and the subtitle.
    auto* native = window_.nativeWindow();
    // Having no native window counts as not being key. The title is passed true only while the
    // window is key and the media plays.
    const bool key = native && native->isKeyWindow();
    title_.update(source_.title, key && !source_.paused, state_.titleTrailingInset());
    // Expanded, 31 is the title's 18, the column's spacing of 3 and the subtitle's 10; compact,
    // the title's 18 remain.
    titleColumn_.set_size_request(-1, expanded ? 31 : 18);
    subtitle_.setText(
        mediaSubtitleText(source_.artist, source_.duration, tab ? tab->url.get() : std::nullopt));
    subtitle_.set_opacity(expanded ? 1 : 0);
    subtitle_.set_visible(expanded);
    setAccessibleLabel(titleButton_, mediaOpenLabel(source_.title));
    titleButton_.set_tooltip_text(source_.title);

    // The compact play/pause button.
    const auto playIcon = source_.paused ? MirlIcon::play : MirlIcon::pause;
    const auto playLabel = mediaPlayPauseLabel(source_.paused);
    overlay_.set_visible(!expanded);
    overlay_.setIcon(playIcon);
    overlay_.setLabel(playLabel);
    overlay_.set_opacity(state_.overlayVisible() ? 1 : 0);
    // A widget at opacity 0 still takes clicks, so whether the pointer reaches the button is set
    // separately.
    overlay_.set_can_target(state_.overlayTakesPointer());
    overlay_.iconView().set_size_request(16, 16);

    expand_.setIcon(expanded ? MirlIcon::collapse : MirlIcon::expand);
    expand_.setLabel(state_.expandLabel());

    // The expanded section.
    expanded_.set_transition_duration(still ? 0 : layoutDuration);
    expanded_.set_reveal_child(expanded);
    // A source without a timeline hides the position and its times and disables both skips;
    // play/pause and the volume stay usable.
    const bool timeline = mediaHasTimeline(source_.duration);
    timeline_.set_visible(timeline);
    if (timeline) position_.update(source_.position, 0, source_.duration);
    showTimes();
    back_.set_sensitive(timeline);
    forward_.set_sensitive(timeline);
    play_.setIcon(playIcon);
    play_.setLabel(playLabel);
    volumeButton_.setIcon(source_.muted ? MirlIcon::muted : MirlIcon::volume);
    volumeButton_.setLabel(state_.volumeLabel());
    volumeRevealer_.set_transition_duration(still ? 0 : volumeDuration);
    // A hidden revealer does not animate, so it is shown before the reveal. Closing does not hide
    // it here, as that would cut off the fade; the handler set in the constructor does it at the
    // end.
    if (state_.volumeOpen()) volumeRevealer_.set_visible(true);
    volumeRevealer_.set_reveal_child(state_.volumeOpen());
    volume_.update(source_);
}

// A preview from the scrubber takes precedence over the reported position, so during a drag both
// times follow the user's choice.
void MediaMiniPlayer::showTimes() {
    const double shown = position_.state().preview().value_or(source_.position);
    elapsed_.set_text(mediaTimeText(shown));
    remaining_.set_text(mediaRemainingText(shown, source_.duration));
}

// Puts one view into picture_: the loaded artwork if it has a size, else the tab's site icon, else
// a globe.
void MediaMiniPlayer::showArtwork() {
    auto tab = tab_.lock();
    IconImageRef icon = tab ? TabFavicons::iconOf(*tab) : nullptr;
    // Expanded, an icon of 24 leaves a margin of 4 in the frame of 32; compact, icon and frame are
    // both 14.
    const int size = state_.expanded() ? 24 : 14;
    const int frame = state_.expanded() ? 32 : 14;
    // Comparing size covers the layout, since frame changes along with it. Without this check each
    // refresh() would rebuild the view.
    if (iconShown_ && icon == shownIcon_ && artworkImage_ == shownArtwork_ && size == shownSize_) return;
    iconShown_ = true;
    shownIcon_ = icon;
    shownArtwork_ = artworkImage_;
    shownSize_ = size;
    while (auto* child = picture_.get_first_child()) picture_.remove(*child);
    Gtk::Widget* view = nullptr;
    if (artworkImage_ && artworkImage_->width > 0 && artworkImage_->height > 0) {
        view = Gtk::make_managed<ArtworkPicture>(*artworkImage_, frame);
    } else if (icon && icon->width > 0 && icon->height > 0) {
        view = makeSiteIconView(*icon, size);
    }
    // Also catches a null from makeSiteIconView(). The globe is drawn 2 smaller than a site icon,
    // at 22 or 12.
    if (!view) view = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, size - 2);
    view->set_halign(Gtk::Align::CENTER);
    view->set_valign(Gtk::Align::CENTER);
    picture_.append(*view);
}

}  // namespace mirl
