/*
 * Draws the tab switcher as a grid of reused cards that fades and scales into view. Changes to the
 * switcher, the previews or the overlay's size schedule update(), which reads the tab order, lays
 * out the cards and fills them through showTab(), showBadge() and showSiteIcon(). present() moves
 * presence_ with a frame tick, and snapshot_vfunc() turns its value into opacity and scale. Each
 * card remembers what it last showed, so unchanged pictures, icons and styles are not rebuilt. The
 * loss of window focus travels the other way and finishes the switcher.
 */
#include "gui/windows/TabSwitcherOverlay.h"

#include <glibmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdio>

#include "core/profiles/ProfileTint.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/TabSwitcher.h"
#include "core/windows/WindowContext.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/KeyWindow.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

TabSwitcherOverlay::TabSwitcherOverlay(WindowContext& window, TabSwitcher& switcher,
                                       std::function<std::vector<TabGroup>()> groups)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      window_(window),
      switcher_(switcher),
      groups_(std::move(groups)),
      panel_(Gtk::Orientation::VERTICAL, 10) {
    installGroupStyles();
    // Pointer events go on to the content beneath, and the overlay stays hidden until
    // present(true).
    set_can_target(false);
    set_visible(false);
    panel_.add_css_class("mirl-switcher-panel");
    panel_.set_halign(Gtk::Align::CENTER);
    panel_.set_valign(Gtk::Align::CENTER);
    panel_.set_vexpand(true);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    title_.set_text("tabs");
    title_.add_css_class("mirl-switcher-title");
    title_.set_hexpand(true);
    title_.set_xalign(0);
    hint_.set_text("release Ctrl to open · Ctrl+W close");
    hint_.add_css_class("mirl-switcher-hint");
    header->append(title_);
    header->append(hint_);
    panel_.append(*header);
    grid_.set_column_spacing(8);
    grid_.set_row_spacing(8);
    // Equal columns keep a card with a long title from taking width from its neighbours.
    grid_.set_column_homogeneous(true);
    panel_.append(grid_);
    footnote_.add_css_class("mirl-switcher-footnote");
    footnote_.set_xalign(0);
    panel_.append(footnote_);
    append(panel_);
    // Highlight changes ease in the stylesheet; with Reduce Motion they jump.
    if (ChromeSettings::shared().reduceMotion()) add_css_class("reduce-motion");

    // The panel shows whether the switcher is up and its highlight, and while up the pictures of
    // the tabs; the cache keeps storing pictures while the panel is away, which shows none.
    for (auto* published : {&switcher_.visible.changed(), &switcher_.selectedID.changed()})
        observers_.push_back(published->connect([this] { scheduleUpdate(); }));
    // Without a preview cache there is nothing to observe, and showTab() falls back to
    // placeholders.
    if (auto* previews = window_.application.previewCache())
        observers_.push_back(previews->entries.changed().connect([this] {
            if (switcher_.visible.get()) scheduleUpdate();
        }));
    // The root window is known only once the overlay is realized, so the focus watch is set up
    // here and dropped on unrealize. A later realize then watches whichever window the overlay
    // stands in.
    signal_realize().connect([this] {
        // The window lost the focus or went: the switch ends where it started.
        if (auto* root = dynamic_cast<Gtk::Window*>(get_root()))
            active_ = watchKeyWindow(*root, [this](bool key) {
                if (!key) switcher_.finish(false);
            });
    });
    signal_unrealize().connect([this] {
        for (auto& connection : active_) connection.disconnect();
        active_.clear();
    });
}

// The tick, the observers, the waiting update and the focus watch all call back into this object,
// so each is ended before the members are destroyed.
TabSwitcherOverlay::~TabSwitcherOverlay() {
    if (presenceTick_) remove_tick_callback(presenceTick_);
    for (auto& observer : observers_) observer.disconnect();
    update_.cancel();
    for (auto& connection : active_) connection.disconnect();
}

void TabSwitcherOverlay::scheduleUpdate() {
    update_.schedule();
}

void TabSwitcherOverlay::size_allocate_vfunc(int width, int height, int baseline) {
    // update() derives the panel's geometry from this size and changes size requests, so it is
    // left to a later turn instead of running inside the allocation. The comparison ends the
    // cycle: an allocation of unchanged size schedules nothing.
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        scheduleUpdate();
    }
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
}

// The widgets are managed and the card holds plain pointers to them. They stay valid while the box
// sits in the grid, so a card has to be dropped together with its box.
TabSwitcherOverlay::Card TabSwitcherOverlay::makeCard() {
    Card card;
    card.box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    card.box->add_css_class("mirl-switcher-card");
    card.box->set_overflow(Gtk::Overflow::HIDDEN);
    card.thumbnail = Gtk::make_managed<Gtk::Overlay>();
    card.thumbnail->set_overflow(Gtk::Overflow::HIDDEN);
    hideFromAccessibility(*card.thumbnail);
    // The page's own ground under its picture, showing where the picture leaves room.
    card.ground = Gtk::make_managed<ColorFill>();
    card.thumbnail->set_child(*card.ground);
    card.picture = Gtk::make_managed<Gtk::Picture>();
    card.picture->set_content_fit(Gtk::ContentFit::COVER);
    // Lets the picture be allocated less than its natural size; otherwise a large snapshot would
    // set the smallest size of its card.
    card.picture->set_can_shrink(true);
    card.thumbnail->add_overlay(*card.picture);
    card.badge = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    card.badge->add_css_class("mirl-switcher-badge");
    card.badge->set_halign(Gtk::Align::FILL);
    card.badge->set_valign(Gtk::Align::START);
    card.badge->set_can_target(false);
    card.badgeName = Gtk::make_managed<Gtk::Label>();
    card.badgeName->set_ellipsize(Pango::EllipsizeMode::END);
    card.badgeName->set_xalign(0);
    card.badge->append(*card.badgeName);
    // Each badge has a provider of its own, added to that widget's context alone, so the same
    // selector can carry a different colour on each card.
    card.badgeStyle = Gtk::CssProvider::create();
    card.badge->get_style_context()->add_provider(card.badgeStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    card.thumbnail->add_overlay(*card.badge);
    card.box->append(*card.thumbnail);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    text->add_css_class("mirl-switcher-text");
    auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    card.siteIcon = Gtk::make_managed<Gtk::Box>();
    card.siteIcon->add_css_class("mirl-switcher-site-icon");
    card.siteIcon->set_size_request(12, 12);
    card.siteIcon->set_valign(Gtk::Align::CENTER);
    titleRow->append(*card.siteIcon);
    // The list holds the addresses of card.title and card.address, so the loop fills both fields.
    // The limit of 12 characters keeps a long text from asking for a wide card, while hexpand
    // still gives the label whatever room there is.
    for (auto [label, style] : {std::pair{&card.title, "mirl-card-title"}, {&card.address, "mirl-card-subtitle"}}) {
        *label = Gtk::make_managed<Gtk::Label>();
        (*label)->add_css_class(style);
        (*label)->set_xalign(0);
        (*label)->set_ellipsize(Pango::EllipsizeMode::END);
        (*label)->set_max_width_chars(12);
        (*label)->set_hexpand(true);
    }
    titleRow->append(*card.title);
    text->append(*titleRow);
    text->append(*card.address);
    card.box->append(*text);
    return card;
}

void TabSwitcherOverlay::showTab(Card& card, const BrowserTab& tab, bool highlighted, int thumbnailHeight) {
    if (highlighted)
        card.box->add_css_class("highlighted");
    else
        card.box->remove_css_class("highlighted");
    // The CSS class is visible only, so the highlight is told to assistive technology as well. The
    // -1 ends the argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(card.box->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                highlighted ? TRUE : FALSE, -1);
    // Known by its tab.
    card.box->set_name(tab.id.toString());
    const auto& title = tab.displayTitle();
    // The comparison avoids a new layout and a new accessible label on updates that change only
    // the highlight, such as each step through the tabs.
    if (card.title->get_text().raw() != title) {
        card.title->set_text(title);
        setAccessibleLabel(*card.box, title);
    }
    const auto address = tabAddressLabel(tab.url.get());
    if (card.address->get_text().raw() != address) card.address->set_text(address);
    card.thumbnail->set_size_request(-1, thumbnailHeight);

    std::optional<RgbaColor> pageGround;
    if (const auto& view = tab.existingWebView()) pageGround = view->underPageBackgroundColor();
    // The window's own background where the page has none to give.
    Gdk::RGBA background("white");
    // A failed lookup leaves the colour as it was, so white remains when the theme does not define
    // this name.
    get_style_context()->lookup_color("theme_bg_color", background);
    const RgbaColor windowGround{background.get_red(), background.get_green(), background.get_blue(),
                                 background.get_alpha()};
    card.ground->setColor(switcherCardGround(pageGround, windowGround), 1);

    auto* previews = window_.application.previewCache();
    auto snapshot = previews ? previews->image(tab) : nullptr;
    // Snapshots are compared by identity, so the texture is made once per snapshot and not on each
    // update. A tab that lost its preview gives null here, which differs from the old snapshot and
    // replaces its picture.
    if (snapshot != card.snapshot) {
        card.snapshot = snapshot;
        card.picture->set_paintable(snapshotTexture(snapshot));
    }
    // Asks the picture and not the snapshot, so a null texture would also bring up the
    // placeholder.
    const bool pictured = card.picture->get_paintable() != nullptr;
    card.picture->set_visible(pictured);
    const auto icon = tab.page.get() == BrowserPage::web ? MirlIcon::globe : MirlIcon::book;
    // The placeholder is built on first need, as card.icon starts empty, and again when the glyph
    // differs. While a picture covers the card, a change of glyph waits: card.icon keeps the old
    // value until the card is without a picture again.
    if (!pictured && card.icon != icon) {
        // Removal ends the managed widget, so it has to come before the pointer is overwritten.
        if (card.placeholder) card.thumbnail->remove_overlay(*card.placeholder);
        card.placeholder = Gtk::make_managed<TarnveldIcon>(icon, 20);
        card.placeholder->set_opacity(0.35);
        card.placeholder->set_can_target(false);
        card.placeholder->set_halign(Gtk::Align::CENTER);
        card.placeholder->set_valign(Gtk::Align::CENTER);
        card.thumbnail->add_overlay(*card.placeholder);
        card.icon = icon;
    }
    if (card.placeholder) card.placeholder->set_visible(!pictured);
    showBadge(card, tab);
    showSiteIcon(card, tab);
}

void TabSwitcherOverlay::showBadge(Card& card, const BrowserTab& tab) {
    // The match is copied because the vector that groups_() returns lives only as long as the
    // loop.
    std::optional<TabGroup> group;
    if (tab.groupID)
        for (const auto& g : groups_())
            if (g.id == *tab.groupID) group = g;
    // A groupID that matches none of the groups hides the badge just as a tab without a group
    // does.
    card.badge->set_visible(group.has_value());
    if (!group) return;
    if (card.badgeName->get_text().raw() != group->name) card.badgeName->set_text(group->name);
    // The glyph is compared so that the icon widget is rebuilt only for another group icon. It is
    // prepended to stand before the name, which stays in the box throughout.
    if (!card.badgeIcon || card.badgeGlyph != group->icon) {
        if (card.badgeIcon) card.badge->remove(*card.badgeIcon);
        card.badgeIcon = Gtk::make_managed<EmojiIcon>(group->icon, 9);
        card.badge->prepend(*card.badgeIcon);
        card.badgeGlyph = group->icon;
    }
    const auto& profile = window_.selectedProfileRecord();
    const auto tint = switcherBadgeTint(group->color, profile.privateMode, tintColor(profile));
    // The accent case names a theme colour instead of numbers, so the badge follows the theme
    // without new CSS.
    std::string colour = "alpha(@theme_selected_bg_color, 0.1)";
    if (!tint.accent) {
        // Channels from 0 to 1 become whole numbers, for example 0.5 * 255 = 127.5, which lround
        // takes to 128. Printing integers also avoids the decimal comma that some locales would
        // put into the CSS. The longest text for channels in that range, "rgba(255, 255, 255,
        // 0.1)", has 24 characters and fits the buffer.
        char text[64];
        std::snprintf(
            text, sizeof text, "rgba(%d, %d, %d, 0.1)", static_cast<int>(std::lround(tint.red * 255)),
            static_cast<int>(std::lround(tint.green * 255)), static_cast<int>(std::lround(tint.blue * 255)));
        colour = text;
    }
    // A gradient between two equal colours is a flat tint. As a background image it lies over the
    // badge's background colour and leaves that to the stylesheet.
    const auto css =
        ".mirl-switcher-badge { background-image: linear-gradient(" + colour + ", " + colour + "); }";
    // Loading CSS makes GTK restyle the widget, so it happens only when the text differs.
    if (css != card.badgeCss) {
        card.badgeCss = css;
        card.badgeStyle->load_from_data(css);
    }
}

// The tab's site icon, or the page's own glyph while it has none.
void TabSwitcherOverlay::showSiteIcon(Card& card, const BrowserTab& tab) {
    IconImageRef image = TabFavicons::iconOf(tab);
    // An image without width or height counts as no icon.
    const bool drawn = image && image->width > 0 && image->height > 0;
    const std::string key = drawn ? "image" : "page:" + rawValue(pageIcon(tab.page.get()));
    // Each site icon shares the key "image", so the image itself has to match too. For a page
    // glyph the key names the glyph, and the image is not compared.
    if (key == card.siteIconKey && (!drawn || image == card.siteImage)) return;
    card.siteIconKey = key;
    card.siteImage = image;
    while (auto* child = card.siteIcon->get_first_child()) card.siteIcon->remove(*child);
    Gtk::Widget* view = drawn ? makeSiteIconView(*image, 12) : nullptr;
    // Also covers a null view from makeSiteIconView(). The key remains "image" then, so the same
    // image is not tried again on the next update.
    if (!view) view = Gtk::make_managed<TarnveldIcon>(pageIcon(tab.page.get()), 12);
    card.siteIcon->append(*view);
}

// Computed from the motion time on each call, so no per-frame step has to be stored.
double TabSwitcherOverlay::presence() const { return presence_.value(motionTime(*this)); }

void TabSwitcherOverlay::present(bool shown) {
    const double target = shown ? 1 : 0;
    // The panel is already there or on its way. A fade-out in progress keeps its tick, and the
    // tick hides the overlay at the end; only without one is it hidden here.
    if (presence_.target() == target) {
        if (!shown && !presenceTick_) set_visible(false);
        return;
    }
    const double now = motionTime(*this);
    auto settings = Gtk::Settings::get_default();
    const bool animations = settings && settings->property_gtk_enable_animations().get_value();
    // Comes before the get_mapped() test below: a hidden overlay is not mapped, so the fade-in
    // would be skipped.
    if (shown) set_visible(true);
    // With animations off, or while unmapped and without frames to draw, the value jumps to its
    // target. A tick left from an earlier fade is removed so that it cannot go on beside the
    // settled state.
    if (!animations || !get_mapped()) {
        presence_.set(target);
        if (presenceTick_) remove_tick_callback(presenceTick_);
        presenceTick_ = 0;
        if (!shown) set_visible(false);
        queue_draw();
        return;
    }
    presence_.animate(target, switcherPresenceCurve(ChromeSettings::shared().reduceMotion()), now);
    // A running tick picks up the new target by itself, as when the switcher closes halfway
    // through its rise. A second one would overwrite the id of the first, which could then no
    // longer be removed.
    if (presenceTick_) return;
    presenceTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        queue_draw();
        if (presence_.animating(motionTime(*this))) return true;
        // Returning false removes the callback, so the id is cleared first; a non-zero
        // presenceTick_ means that a tick is alive, and the destructor relies on it.
        presenceTick_ = 0;
        if (presence_.target() == 0) set_visible(false);
        return false;
    });
}

void TabSwitcherOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto look = switcherPresence(presence(), ChromeSettings::shared().reduceMotion());
    // Once fully present, the children are drawn directly, without an opacity layer or a
    // transform.
    if (look.opacity >= 1 && look.scale >= 1) return Gtk::Box::snapshot_vfunc(snapshot);
    // About the middle of the window, where the panel stands.
    const graphene_point_t centre{static_cast<float>(get_width()) / 2, static_cast<float>(get_height()) / 2};
    const graphene_point_t back{-centre.x, -centre.y};
    snapshot->push_opacity(look.opacity);
    snapshot->save();
    // Scaling works about the origin, so the middle is moved there and back. At width 800 and
    // scale 0.9, x 400 stays at 400, while x 0 lands at 400 - 0.9 * 400 = 40. Only the drawing
    // changes, not the allocation.
    gtk_snapshot_translate(snapshot->gobj(), &centre);
    snapshot->scale(static_cast<float>(look.scale), static_cast<float>(look.scale));
    gtk_snapshot_translate(snapshot->gobj(), &back);
    Gtk::Box::snapshot_vfunc(snapshot);
    // Undone in reverse order: restore() ends the transforms begun after save(), then pop() closes
    // the opacity layer around them.
    snapshot->restore();
    snapshot->pop();
}

void TabSwitcherOverlay::update() {
    update_.cancel();
    auto& switcher = switcher_;
    if (!switcher.visible.get()) {
        // The last cards stay while the panel fades away.
        present(false);
        return;
    }
    present(true);
    const auto all = switcher.tabOrder();
    const auto shown = switcher.shownTabs(all);
    // Stand-by sizes until the first allocation, after which size_allocate_vfunc() schedules
    // another update with the real ones.
    const double width = width_ > 0 ? width_ : 900, height = height_ > 0 ? height_ : 700;
    const auto geometry = switcherPanel(width, height, shown.size());
    panel_.set_size_request(static_cast<int>(geometry.width), -1);
    const int thumbnailHeight = static_cast<int>(std::ceil(geometry.thumbnailHeight));
    // Cards beyond the tabs shown go; the rest are given their tabs where they stand.
    while (made_.size() > shown.size()) {
        // Taking the box out of the grid ends it with all its children, so the card that points to
        // them is dropped right after.
        grid_.remove(*made_.back().box);
        made_.pop_back();
    }
    cards_.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i == made_.size()) made_.push_back(makeCard());
        auto& card = made_[i];
        showTab(card, *shown[i], shown[i]->id == switcher.selectedID.get(), thumbnailHeight);
        // Places run row by row: with 4 columns, index 5 gives column 1 and row 1. The division
        // needs at least one column from switcherPanel() whenever there are tabs to show.
        const int column = static_cast<int>(i) % geometry.columns, row = static_cast<int>(i) / geometry.columns;
        // Only a card just made has no parent; a reused one is already in the grid.
        if (!card.box->get_parent()) {
            grid_.attach(*card.box, column, row);
        } else if (column != card.column || row != card.row) {
            // Moved in place: taking a card out of the grid would end it.
            auto* layout = gtk_layout_manager_get_layout_child(gtk_widget_get_layout_manager(GTK_WIDGET(grid_.gobj())),
                                                               GTK_WIDGET(card.box->gobj()));
            gtk_grid_layout_child_set_column(GTK_GRID_LAYOUT_CHILD(layout), column);
            gtk_grid_layout_child_set_row(GTK_GRID_LAYOUT_CHILD(layout), row);
        }
        // Remembered for the next update, which touches the grid layout only for cards whose place
        // differs.
        card.column = column;
        card.row = row;
        cards_.push_back(card.box);
    }
    // The note appears only when the whole order holds more tabs than the limit, and its total
    // counts that whole order, not the cards.
    footnote_.set_visible(all.size() > TabSwitcher::shownLimit);
    footnote_.set_text(std::to_string(all.size()) + " tabs · showing 16 around your selection");
}

}  // namespace mirl
