#pragma once

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/RgbaColor.h"
#include "core/base/Uuid.h"
#include "core/web/BrowserSplit.h"

namespace mirl {

class BrowserTab;
class OmnibarState;
class SidebarPresentation;
class SplitDivider;
class WebViewHost;
class WindowContext;
class WindowSplit;

// The web content of the page area: the one tab it is handed, or both tabs of the window's
// split side by side with the divider between them. Each pane keeps its host while it shows the
// same tab, so web views are not moved while the split is dragged.
class BrowserWebSurface : public Gtk::Widget {
public:
    BrowserWebSurface(WindowContext& state, WindowSplit& split, OmnibarState& omnibar,
                      SidebarPresentation& sidebar);
    ~BrowserWebSurface() override;

    // Shows `tab`, or the window's active split, with the top inset and the sidebar state.
    void update(const std::shared_ptr<BrowserTab>& tab, double topInset, const RgbaColor& tint);

    SplitDivider* divider() const { return divider_.get(); }
    // The hosts shown, left to right.
    std::vector<WebViewHost*> hosts() const;
    // The accessible name of the tab's pane: the tab's title; empty when no pane shows the tab.
    std::string paneName(const Uuid& tabID) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Pane;
    Pane& pane(const std::shared_ptr<BrowserTab>& tab);

    WindowContext& state_;
    WindowSplit& windowSplit_;
    OmnibarState& omnibar_;
    SidebarPresentation& sidebar_;
    std::map<Uuid, std::unique_ptr<Pane>> panes_;
    std::vector<Uuid> shown_;
    std::optional<BrowserSplit> split_;
    std::optional<Uuid> selectedID_;
    RgbaColor tint_;
    std::unique_ptr<SplitDivider> divider_;
    double topInset_ = 0;
};

}  // namespace mirl
