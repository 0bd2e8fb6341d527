#include "gui/sidebar/SplitTabRow.h"

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

#include "core/sites/MirlIcon.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/sidebar/SidebarHooks.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabClosingAnimation.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/TrailingFade.h"

namespace mirl {

SplitTabRow::SplitTabRow(BrowserWindowState& window, std::shared_ptr<BrowserTab> left,
                         std::shared_ptr<BrowserTab> right)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2), window_(window) {
    installSidebarStyles();
    add_css_class("mirl-tab-row");
    add_css_class("mirl-split-row");
    set_size_request(-1, 32);
    set_focusable(false);
    set_homogeneous(true);
    build(halves_[0], std::move(left));
    build(halves_[1], std::move(right));
    update();
}

SplitTabRow::~SplitTabRow() {
    idle_.disconnect();
    for (auto& half : halves_) {
        half.observer.disconnect();
        half.hover.reset();
        half.hoverAnchor.reset();
        half.press.reset();
    }
}

void SplitTabRow::build(Half& half, std::shared_ptr<BrowserTab> tab) {
    half.tab = tab;
    half.box.set_hexpand(true);
    half.box.set_size_request(-1, 32);
    half.icon = std::make_unique<EditableTabIcon>(window_, tab, 16);
    half.main.set_margin_start(8);
    half.main.set_hexpand(true);
    half.main.append(*half.icon);
    half.titleFade = makeFadingTitle(half.title);
    half.main.append(*half.titleFade);
    half.box.append(half.main);
    std::weak_ptr<BrowserTab> weak = tab;
    half.close = std::make_unique<IconButton>(MirlIcon::close, "close", 16,
                                              [this, weak] { closeTabFromRow(window_, weak); });
    half.close->set_valign(Gtk::Align::CENTER);
    half.close->set_margin_start(4);
    half.close->set_margin_end(6);
    half.box.append(*half.close);
    append(half.box);

    half.press = std::make_unique<RowPressMotion>(*this);
    TabDragArea::Hooks hooks;
    hooks.clicked = [this, weak](Gdk::ModifierType modifiers) {
        if (auto shown = weak.lock()) selectClickedTab(window_, *shown, modifiers);
    };
    Half* place = &half;
    hooks.pressed = [place](bool pressed) { place->press->setPressed(pressed); };
    half.drag = std::make_unique<TabDragArea>(half.main, window_, tab, std::move(hooks));
    half.hover = std::make_unique<HoverTracking>(half.box, [this, place](bool inside) {
        if (place->hovered == inside) return;
        place->hovered = inside;
        update();
    });
    addTabContextMenu(half.box, window_, weak);
    half.hoverAnchor = std::make_unique<RowHoverAnchor>(half.box, window_,
                                                        TabHoverController::Target{tab->id, std::nullopt});
    half.observer = tab->objectWillChange.connect([this] { scheduleUpdate(); });
}

void SplitTabRow::scheduleUpdate() {
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect([this] {
        update();
        return false;
    });
}

void SplitTabRow::update() {
    auto profile = window_.profile(window_.selectedProfileID.get());
    const auto& multi = window_.selectedSidebarTabIDs.get();
    std::array<SplitRowHalfState, 2> states;
    std::optional<SplitRowHalf> hovered;
    for (std::size_t i = 0; i < halves_.size(); ++i) {
        auto tab = halves_[i].tab.lock();
        if (!tab) continue;
        states[i].current = profile.selectedTab == tab->id;
        states[i].selected = states[i].current || multi.contains(tab->id);
        states[i].pinned = tab->pinned.get();
        if (halves_[i].hovered) hovered = i == 0 ? SplitRowHalf::left : SplitRowHalf::right;
    }
    look_ = splitTabRowLook(states[0], states[1], hovered);
    for (std::size_t i = 0; i < halves_.size(); ++i) {
        auto& half = halves_[i];
        auto tab = half.tab.lock();
        if (!tab) continue;
        TabClosingAnimation::registerAnchor(tab->id, half.box);
        half.title.set_text(tabRowShownTitle(tab->displayTitle()));
        setAccessibleLabel(half.main, tab->displayTitle());
        const auto& shown = i == 0 ? look_.left : look_.right;
        // The button keeps its room while hidden, so the titles do not shift under the pointer.
        half.close->set_opacity(shown.closes ? 1 : 0);
        half.close->set_can_target(shown.closes);
        half.close->set_sensitive(window_.contains(*tab));
        setAccessibleLabel(*half.close, "close " + tab->title.get());
        half.icon->update();
    }
    queue_draw();
}

void SplitTabRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const bool dark = sidebarIsDark(*this);
    const bool hovered = halves_[0].hovered || halves_[1].hovered;
    if (look_.selected)
        fillSelectedRow(*this, snapshot, dark);
    else
        fillRoundedRow(*this, snapshot, dark, sidebarRowFillOpacity(hovered, false));
    for (std::size_t i = 0; i < halves_.size(); ++i) {
        auto& half = halves_[i];
        const double fill = i == 0 ? look_.left.fill : look_.right.fill;
        const auto frame = half.box.get_allocation();
        if (fill > 0) {
            const graphene_point_t origin =
                GRAPHENE_POINT_INIT(static_cast<float>(frame.get_x()), static_cast<float>(frame.get_y()));
            gtk_snapshot_save(snapshot->gobj());
            gtk_snapshot_translate(snapshot->gobj(), &origin);
            fillRoundedRow(half.box, snapshot, dark, fill);
            gtk_snapshot_restore(snapshot->gobj());
        }
        half.press->snapshotChild(half.box, snapshot);
    }
}

}  // namespace mirl
