/*
 * Keeps the page area's children in step with what should be shown, then lays them out and draws
 * them. update() settles which tabs are wanted, makes and drops panes to match, and leaves the
 * outcome in shown_, split_ and selectedID_. The layout and drawing overrides work from that state
 * and never choose tabs themselves. The order of shown_ is the order on screen, so in a split the
 * first host is the left one.
 */
#include "gui/page/BrowserWebSurface.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

#include "core/omnibar/OmnibarState.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/SplitLayout.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowSplit.h"
#include "gui/page/SplitDivider.h"
#include "gui/page/WebViewHost.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

// The tab is held weakly, so a pane does not keep a closed tab alive; the host is owned here and
// goes with the pane.
struct BrowserWebSurface::Pane {
    std::weak_ptr<BrowserTab> tab;
    std::unique_ptr<WebViewHost> host;
    // The pane's accessible name, the tab's title as it last was.
    std::string label;
};

BrowserWebSurface::BrowserWebSurface(WindowContext& state, WindowSplit& split, OmnibarState& omnibar,
                                     SidebarPresentation& sidebar)
    : state_(state), windowSplit_(split), omnibar_(omnibar), sidebar_(sidebar) {
    set_name("mirl-web-surface");
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
}

BrowserWebSurface::~BrowserWebSurface() {
    // GTK needs children detached before their parent is finalized, and the members that own these
    // widgets are destroyed only after this body has run.
    for (auto& [id, pane] : panes_) pane->host->unparent();
    if (divider_) divider_->unparent();
}

BrowserWebSurface::Pane& BrowserWebSurface::pane(const std::shared_ptr<BrowserTab>& tab) {
    // The lookup inserts an empty slot for an id not seen before, so a null slot means the pane is
    // new. A known tab gets its existing host back, still parented.
    auto& slot = panes_[tab->id];
    if (!slot) {
        slot = std::make_unique<Pane>();
        slot->tab = tab;
        slot->host = std::make_unique<WebViewHost>(*tab);
        slot->host->set_parent(*this);
        slot->host->showLinkPreviews(state_, omnibar_);
    }
    return *slot;
}

std::string BrowserWebSurface::paneName(const Uuid& tabID) const {
    auto found = panes_.find(tabID);
    return found == panes_.end() ? std::string() : found->second->label;
}

void BrowserWebSurface::update(const std::shared_ptr<BrowserTab>& tab, double topInset, const RgbaColor& tint) {
    // Both values are copied before they are overwritten below; the test at the end compares
    // against them to decide whether a new layout is due.
    const auto shownBefore = shown_;
    const bool splitBefore = split_.has_value();
    topInset_ = topInset;
    tint_ = tint;
    std::vector<std::shared_ptr<BrowserTab>> wanted;
    split_ = windowSplit_.active();
    if (split_) {
        // The split shown is of the selected profile's tabs in this window.
        auto* runtime = state_.application.runtime(state_.selectedProfileID.get());
        // Left is looked up before right, and this order carries through wanted and ids into
        // shown_, from which the layout takes its sides.
        for (const auto& id : {split_->left, split_->right})
            if (auto t = runtime ? runtime->tab(id) : nullptr; t && state_.showsTab(*t)) wanted.push_back(t);
        // A split shows both halves or is not shown at all. If one tab is gone, or the profile has
        // no runtime, split_ is emptied and the single tab that was handed in takes over.
        if (wanted.size() != 2) {
            wanted.clear();
            split_.reset();
        }
    }
    // With no split and a null tab, wanted stays empty, so the loop below removes every pane and
    // the surface shows nothing.
    if (!split_ && tab) wanted.push_back(tab);

    std::vector<Uuid> ids;
    for (const auto& t : wanted) ids.push_back(t->id);
    // Panes no longer wanted go before new ones are made. The host is unparented while it still
    // exists, and erase() hands back the next valid iterator.
    for (auto it = panes_.begin(); it != panes_.end();) {
        if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
            it->second->host->unparent();
            it = panes_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& t : wanted) pane(t);
    shown_ = ids;
    auto selected = state_.selectedTab();
    selectedID_ = selected ? std::optional<Uuid>(selected->id) : std::nullopt;

    // The divider exists exactly while split_ is set, which is why split_ can be dereferenced
    // below once divider_ is known to be there.
    if (split_ && !divider_) {
        divider_ = std::make_unique<SplitDivider>(windowSplit_);
        divider_->set_parent(*this);
    } else if (!split_ && divider_) {
        divider_->unparent();
        divider_.reset();
    }
    // get_width() is the width of the last allocation, 0 before the first one;
    // size_allocate_vfunc() passes the divider the new width when it changes.
    if (divider_) divider_->update(*split_, get_width());

    bool sidebar = sidebar_.sidebarPresented.get();
    for (const auto& t : wanted) {
        auto& p = *panes_[t->id];
        // The pane is named after its tab, whose title changes with the page.
        if (auto title = t->displayTitle(); title != p.label) {
            p.label = title;
            setAccessibleLabel(*p.host, title);
        }
        // In a split each host is told the width of its own half and the full height, so it learns
        // its share before the layout runs.
        double width = get_width(), height = get_height();
        if (split_) {
            auto panes = SplitLayout::panes(split_->fraction, width);
            width = t->id == split_->left ? panes.left : panes.right;
        }
        p.host->update(topInset, sidebar, std::pair{width, height});
    }
    // A single page is laid out anew only when another one shows: most updates change nothing
    // here, and each needless layout would draw the whole window once more. A split is laid out
    // and drawn on every update, for its fraction, selection and tint.
    if (split_ || splitBefore || shown_ != shownBefore) {
        queue_allocate();
        queue_draw();
    }
}

std::vector<WebViewHost*> BrowserWebSurface::hosts() const {
    std::vector<WebViewHost*> result;
    for (const auto& id : shown_)
        if (auto it = panes_.find(id); it != panes_.end()) result.push_back(it->second->host.get());
    return result;
}

Gtk::SizeRequestMode BrowserWebSurface::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void BrowserWebSurface::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                      int& naturalBaseline) const {
    // A zero minimum means that no page can force the window to grow; the surface gets its room
    // from the expand flags set in the constructor. A baseline of -1 means none.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void BrowserWebSurface::size_allocate_vfunc(int width, int height, int baseline) {
    auto hosts = this->hosts();
    if (split_ && hosts.size() == 2 && divider_) {
        divider_->update(*split_, width);
        auto panes = SplitLayout::panes(split_->fraction, width);
        // Only the left edge is rounded, and the right pane takes what remains, so the three
        // widths add up without a gap. For a width of 1000 and a left pane of 600.4, left is 600
        // and right is 400 less the divider. The lower bound of 0 keeps a very narrow surface from
        // giving a negative width.
        int left = static_cast<int>(std::round(panes.left));
        int dividerWidth = static_cast<int>(SplitLayout::dividerWidth);
        int right = std::max(0, width - left - dividerWidth);
        int m = 0, n = 0;
        // GTK expects a widget to be measured before it is allocated and warns otherwise. The
        // results are thrown away, since the sizes come from the split.
        for (auto* widget : std::initializer_list<Gtk::Widget*>{hosts[0], divider_.get(), hosts[1]})
            widget->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, m, n);
        hosts[0]->size_allocate(Gtk::Allocation(0, 0, left, height), baseline);
        divider_->size_allocate(Gtk::Allocation(left, 0, dividerWidth, height), baseline);
        hosts[1]->size_allocate(Gtk::Allocation(left + dividerWidth, 0, right, height), baseline);
        return;
    }
    // Outside a split there is at most one host, and it fills the surface.
    for (auto* host : hosts) {
        int m = 0, n = 0;
        host->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, m, n);
        host->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
}

void BrowserWebSurface::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Drawing order is stacking order: the pages first, then the divider, and the border last so
    // that no page covers it.
    for (auto* host : hosts()) snapshot_child(*host, snapshot);
    if (divider_) snapshot_child(*divider_, snapshot);
    if (!split_ || !selectedID_) return;
    // The selected pane of a split wears a thin border in the profile's tint.
    for (auto* host : hosts()) {
        if (host->tabID() != *selectedID_) continue;
        double x = 0, y = 0;
        // The host's origin is turned into the surface's coordinates, in which the border is
        // drawn; for the right pane x is the left width plus the divider.
        host->translate_coordinates(*this, 0, 0, x, y);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y),
                                                    static_cast<float>(host->get_width()),
                                                    static_cast<float>(host->get_height()));
        GskRoundedRect outline;
        gsk_rounded_rect_init_from_rect(&outline, &bounds, 0);
        float widths[4] = {1, 1, 1, 1};
        GdkRGBA color{static_cast<float>(tint_.red), static_cast<float>(tint_.green),
                      static_cast<float>(tint_.blue), 0.35f};
        GdkRGBA colors[4] = {color, color, color, color};
        gtk_snapshot_append_border(snapshot->gobj(), &outline, widths, colors);
    }
}

}  // namespace mirl
