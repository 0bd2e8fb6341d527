#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <array>
#include <memory>
#include <optional>

#include "core/base/Uuid.h"
#include "core/sidebar/TabRowLook.h"
#include "gui/sidebar/TabRow.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class HoverTracking;
class IconButton;
class RowHoverAnchor;
class TabListState;
class TabStrip;
class WindowContext;

// The one row of the sidebar's list that stands for the two tabs a window shows side by side:
// each half shows what an ordinary row shows of its tab (icon, title, marks, and under the pointer
// its unpin and close buttons), selects its tab when clicked, drags it when pressed and moved.
class SplitTabRow : public Gtk::Box {
public:
    // The halves show whether their tab is the one `tabStrip` has selected or one of `tabList`'s
    // selection.
    SplitTabRow(WindowContext& window, const TabStrip& tabStrip, const TabListState& tabList,
                std::shared_ptr<BrowserTab> left, std::shared_ptr<BrowserTab> right);
    ~SplitTabRow() override;

    // Re-reads both tabs and the window.
    void update();
    // Marks the half whose tab is being dragged (none: neither).
    void setDragged(const std::optional<Uuid>& tab);
    std::shared_ptr<BrowserTab> tab(SplitRowHalf half) const { return part(half).tab.lock(); }
    const SplitTabRowLook& look() const { return look_; }
    // The half's area (clicks select its tab), its content, title and buttons.
    Gtk::Widget& area(SplitRowHalf half) { return part(half).content; }
    TabRowContent& content(SplitRowHalf half) { return part(half).content; }
    const Gtk::Label& titleLabel(SplitRowHalf half) const { return part(half).content.titleLabel(); }
    IconButton& closeButton(SplitRowHalf half) { return part(half).content.closeButton(); }
    TabDragArea& dragArea(SplitRowHalf half) { return part(half).content.dragArea(); }
    TabRowPressPose drawnPressPose(SplitRowHalf half) const { return part(half).content.press().pose(); }
    // Whether the pointer lies over the half, as the hover tracker last said.
    bool halfHovered(SplitRowHalf half) const { return part(half).hovered; }
    // The opacity the half is drawn at: half clear while its tab is dragged.
    double halfOpacity(SplitRowHalf half) const { return part(half).dragged ? 0.5 : 1; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Half {
        Half(BrowserWindowState& window, std::shared_ptr<BrowserTab> shown) : tab(shown), content(window, shown) {}
        std::weak_ptr<BrowserTab> tab;
        TabRowContent content;
        std::unique_ptr<HoverTracking> hover;
        std::unique_ptr<RowHoverAnchor> hoverAnchor;
        std::vector<sigc::connection> observers;
        bool hovered = false;
        bool dragged = false;
    };
    Half& part(SplitRowHalf half) { return *halves_[half == SplitRowHalf::left ? 0 : 1]; }
    const Half& part(SplitRowHalf half) const { return *halves_[half == SplitRowHalf::left ? 0 : 1]; }
    void build(Half& half);

    WindowContext& window_;
    const TabStrip& tabStrip_;
    const TabListState& tabList_;
    std::array<std::unique_ptr<Half>, 2> halves_;
    SplitTabRowLook look_;
    ViewUpdate update_{[this] { update(); }};
};

}  // namespace mirl
