#include "gui/windows/TabSwitcherOverlay.h"

#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

#include <cmath>

#include "core/sidebar/TabPreviewCache.h"
#include "core/sidebar/TabSwitcher.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

TabSwitcherOverlay::TabSwitcherOverlay(BrowserWindowState& window)
    : Gtk::Box(Gtk::Orientation::VERTICAL), window_(window), panel_(Gtk::Orientation::VERTICAL, 10) {
    installGroupStyles();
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
    grid_.set_column_homogeneous(true);
    panel_.append(grid_);
    footnote_.add_css_class("mirl-switcher-footnote");
    footnote_.set_xalign(0);
    panel_.append(footnote_);
    append(panel_);

    auto& switcher = window_.tabSwitcher();
    observers_.push_back(switcher.objectWillChange.connect([this] { scheduleUpdate(); }));
    if (auto* previews = window_.application.previewCache())
        observers_.push_back(previews->objectWillChange.connect([this] { scheduleUpdate(); }));
    signal_realize().connect([this] {
        if (auto* root = dynamic_cast<Gtk::Window*>(get_root()))
            active_ = root->property_is_active().signal_changed().connect([this, root] {
                if (!root->is_active()) window_.tabSwitcher().finish(false);
            });
    });
    signal_unrealize().connect([this] { active_.disconnect(); });
}

TabSwitcherOverlay::~TabSwitcherOverlay() {
    for (auto& observer : observers_) observer.disconnect();
    idle_.disconnect();
    active_.disconnect();
}

void TabSwitcherOverlay::scheduleUpdate() {
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect([this] {
        update();
        return false;
    });
}

void TabSwitcherOverlay::size_allocate_vfunc(int width, int height, int baseline) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        scheduleUpdate();
    }
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
}

TabSwitcherOverlay::Card TabSwitcherOverlay::makeCard() {
    Card card;
    card.box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    card.box->add_css_class("mirl-switcher-card");
    card.box->set_overflow(Gtk::Overflow::HIDDEN);
    card.thumbnail = Gtk::make_managed<Gtk::Overlay>();
    card.picture = Gtk::make_managed<Gtk::Picture>();
    card.picture->set_content_fit(Gtk::ContentFit::COVER);
    card.picture->set_can_shrink(true);
    card.thumbnail->set_child(*card.picture);
    card.badge = Gtk::make_managed<Gtk::Label>();
    card.badge->add_css_class("mirl-switcher-badge");
    card.badge->set_halign(Gtk::Align::START);
    card.badge->set_valign(Gtk::Align::START);
    card.badge->set_ellipsize(Pango::EllipsizeMode::END);
    card.thumbnail->add_overlay(*card.badge);
    card.box->append(*card.thumbnail);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    text->add_css_class("mirl-switcher-text");
    for (auto [label, style] : {std::pair{&card.title, "mirl-card-title"}, {&card.address, "mirl-card-subtitle"}}) {
        *label = Gtk::make_managed<Gtk::Label>();
        (*label)->add_css_class(style);
        (*label)->set_xalign(0);
        (*label)->set_ellipsize(Pango::EllipsizeMode::END);
        (*label)->set_max_width_chars(12);
        text->append(**label);
    }
    card.box->append(*text);
    return card;
}

void TabSwitcherOverlay::showTab(Card& card, const BrowserTab& tab, bool highlighted, int thumbnailHeight) {
    if (highlighted)
        card.box->add_css_class("highlighted");
    else
        card.box->remove_css_class("highlighted");
    const auto& title = tab.displayTitle();
    if (card.title->get_text().raw() != title) {
        card.title->set_text(title);
        setAccessibleLabel(*card.box, title);
    }
    const auto address = tabAddressLabel(tab.url.get());
    if (card.address->get_text().raw() != address) card.address->set_text(address);
    card.thumbnail->set_size_request(-1, thumbnailHeight);

    auto* previews = window_.application.previewCache();
    auto snapshot = previews ? previews->image(tab) : nullptr;
    if (snapshot != card.snapshot) {
        card.snapshot = snapshot;
        card.picture->set_paintable(snapshotTexture(snapshot));
    }
    const bool pictured = card.picture->get_paintable() != nullptr;
    card.picture->set_visible(pictured);
    const auto icon = tab.page.get() == BrowserPage::web ? MirlIcon::globe : MirlIcon::book;
    if (!pictured && card.icon != icon) {
        if (card.placeholder) card.thumbnail->remove_overlay(*card.placeholder);
        card.placeholder = Gtk::make_managed<TarnveldIcon>(icon, 20);
        card.placeholder->set_opacity(0.35);
        card.placeholder->set_can_target(false);
        card.thumbnail->add_overlay(*card.placeholder);
        card.icon = icon;
    }
    if (card.placeholder) card.placeholder->set_visible(!pictured);

    std::string badge;
    if (tab.groupID)
        for (const auto& group : window_.currentGroups())
            if (group.id == *tab.groupID) badge = group.icon + " " + group.name;
    card.badge->set_visible(!badge.empty());
    if (card.badge->get_text().raw() != badge) card.badge->set_text(badge);
}

void TabSwitcherOverlay::update() {
    idle_.disconnect();
    auto& switcher = window_.tabSwitcher();
    if (!switcher.visible.get()) {
        set_visible(false);
        return;
    }
    set_visible(true);
    const auto all = switcher.tabOrder();
    const auto shown = switcher.shownTabs(all);
    const double width = width_ > 0 ? width_ : 900, height = height_ > 0 ? height_ : 700;
    const auto geometry = switcherPanel(width, height, shown.size());
    panel_.set_size_request(static_cast<int>(geometry.width), -1);
    const int thumbnailHeight = static_cast<int>(std::ceil(geometry.thumbnailHeight));
    // Cards beyond the tabs shown go; the rest are given their tabs where they stand.
    while (made_.size() > shown.size()) {
        grid_.remove(*made_.back().box);
        made_.pop_back();
    }
    cards_.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i == made_.size()) made_.push_back(makeCard());
        auto& card = made_[i];
        showTab(card, *shown[i], shown[i]->id == switcher.selectedID.get(), thumbnailHeight);
        const int column = static_cast<int>(i) % geometry.columns, row = static_cast<int>(i) / geometry.columns;
        if (!card.box->get_parent()) {
            grid_.attach(*card.box, column, row);
        } else if (column != card.column || row != card.row) {
            // Moved in place: taking a card out of the grid would end it.
            auto* layout = gtk_layout_manager_get_layout_child(gtk_widget_get_layout_manager(GTK_WIDGET(grid_.gobj())),
                                                               GTK_WIDGET(card.box->gobj()));
            gtk_grid_layout_child_set_column(GTK_GRID_LAYOUT_CHILD(layout), column);
            gtk_grid_layout_child_set_row(GTK_GRID_LAYOUT_CHILD(layout), row);
        }
        card.column = column;
        card.row = row;
        cards_.push_back(card.box);
    }
    footnote_.set_visible(all.size() > TabSwitcher::shownLimit);
    footnote_.set_text(std::to_string(all.size()) + " tabs · showing 16 around your selection");
}

}  // namespace mirl
