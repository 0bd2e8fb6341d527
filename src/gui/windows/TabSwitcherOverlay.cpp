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

void TabSwitcherOverlay::update() {
    idle_.disconnect();
    auto& switcher = window_.tabSwitcher();
    for (auto* card : cards_) grid_.remove(*card);
    cards_.clear();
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
    const auto groups = window_.currentGroups();
    auto* previews = window_.application.previewCache();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& tab = shown[i];
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        card->add_css_class("mirl-switcher-card");
        card->set_overflow(Gtk::Overflow::HIDDEN);
        const bool highlighted = tab->id == switcher.selectedID.get();
        if (highlighted) card->add_css_class("highlighted");
        setAccessibleLabel(*card, tab->displayTitle());

        auto* thumbnail = Gtk::make_managed<Gtk::Overlay>();
        thumbnail->set_size_request(-1, static_cast<int>(std::ceil(geometry.thumbnailHeight)));
        Glib::RefPtr<Gdk::Texture> texture = previews ? snapshotTexture(previews->image(*tab)) : nullptr;
        if (texture) {
            auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
            picture->set_content_fit(Gtk::ContentFit::COVER);
            picture->set_can_shrink(true);
            thumbnail->set_child(*picture);
        } else {
            auto* icon = Gtk::make_managed<TarnveldIcon>(
                tab->page.get() == BrowserPage::web ? MirlIcon::globe : MirlIcon::book, 20);
            icon->set_opacity(0.35);
            thumbnail->set_child(*icon);
        }
        for (const auto& group : groups) {
            if (tab->groupID != group.id) continue;
            auto* badge = Gtk::make_managed<Gtk::Label>(group.icon + " " + group.name);
            badge->add_css_class("mirl-switcher-badge");
            badge->set_halign(Gtk::Align::START);
            badge->set_valign(Gtk::Align::START);
            badge->set_ellipsize(Pango::EllipsizeMode::END);
            thumbnail->add_overlay(*badge);
        }
        card->append(*thumbnail);
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        text->add_css_class("mirl-switcher-text");
        auto* title = Gtk::make_managed<Gtk::Label>(tab->displayTitle());
        title->add_css_class("mirl-card-title");
        title->set_xalign(0);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_max_width_chars(12);
        auto* address = Gtk::make_managed<Gtk::Label>(tabAddressLabel(tab->url.get()));
        address->add_css_class("mirl-card-subtitle");
        address->set_xalign(0);
        address->set_ellipsize(Pango::EllipsizeMode::END);
        address->set_max_width_chars(12);
        text->append(*title);
        text->append(*address);
        card->append(*text);
        grid_.attach(*card, static_cast<int>(i) % geometry.columns, static_cast<int>(i) / geometry.columns);
        cards_.push_back(card);
    }
    footnote_.set_visible(all.size() > TabSwitcher::shownLimit);
    footnote_.set_text(std::to_string(all.size()) + " tabs · showing 16 around your selection");
}

}  // namespace mirl
