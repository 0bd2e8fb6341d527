#pragma once

#include <gdkmm/drag.h>
#include <gdkmm/drop.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/base/Uuid.h"
#include "core/sidebar/FolderDrag.h"
#include "core/sidebar/TabDrag.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class Url;

// The tab drag under way in this program, as its destinations find it: the drag, the window
// and row it started from and the payload it carries.
struct ActiveTabDrag {
    GdkDrag* drag = nullptr;
    Uuid window;
    TabDrag payload;
    std::string bytes;
};
// None while no tab is dragged.
const ActiveTabDrag* activeTabDrag();

// The group drag under way in this program: the drag, the window and group of the row it
// started from, and the payload it carries.
struct ActiveGroupDrag {
    GdkDrag* drag = nullptr;
    Uuid window;
    Uuid group;
    std::string bytes;
};
// None while no group is dragged.
const ActiveGroupDrag* activeGroupDrag();
// A group row records the drag it starts, and ends its record when the drag ends.
void beginGroupDrag(const ActiveGroupDrag& drag);
void endGroupDrag(GdkDrag* drag);

// Starts a move drag of `bytes` in `format` from a press of `gesture` on `owner` at (pressX,
// pressY), by hand: a GTK drag source waits for the desktop's larger drag distance. The caller
// holds the drag returned (none when it could not start) and unrefs it when the drag ends.
GdkDrag* beginPressDrag(Gtk::Widget& owner, Gtk::GestureDrag& gesture, double pressX, double pressY,
                        std::string_view format, const std::string& bytes);

// The running tab drag's picture takes the tile look (`grid`) or the list-row look, as the
// destination under the pointer asks; none while no tab is dragged.
void setTabDragPreviewGrid(bool grid);
std::optional<bool> tabDragPreviewGrid();

// Makes a tab row or pinned tile a drag source: a press that moves more than 4 points starts a
// drag of the tab with its payload; a press that does not is a click. The preview shows the
// list-row look or, when `tilePreview` says so, the tile look.
class TabDragArea {
public:
    struct Hooks {
        std::function<void(Gdk::ModifierType modifiers)> clicked;
        std::function<void(bool pressed)> pressed;
        // Whether a drag shows the tile look (asked when the drag starts).
        std::function<bool()> tilePreview;
        // How far from the owner's leading edge a press may start a drag (asked on the press);
        // a press beyond only clicks, and never counts as holding the tab. None: all the way.
        std::function<double()> reach;
    };

    TabDragArea(Gtk::Widget& owner, BrowserWindowState& window, std::shared_ptr<BrowserTab> tab, Hooks hooks);
    ~TabDragArea();

    static constexpr double threshold = 4;

    // The steps of the pointer gesture, also how tests drive it.
    void begin(double x, double y);
    void update(double dx, double dy);
    void end(double dx, double dy, Gdk::ModifierType modifiers);

    // Shows the drag's picture in the tile look or the list-row look.
    void showPreview(bool tile);
    std::optional<bool> previewTile() const { return previewTile_; }

private:
    void startDrag();
    static void dragEnded(GdkDrag* drag, gpointer self);

    Gtk::Widget& owner_;
    BrowserWindowState& window_;
    std::weak_ptr<BrowserTab> tab_;
    Hooks hooks_;
    Glib::RefPtr<Gtk::GestureDrag> gesture_;
    double startX_ = 0, startY_ = 0;
    bool holding_ = false;
    bool dragging_ = false;
    // The press lies beyond the reach: it may click, never drag.
    bool clickOnly_ = false;
    // The reference the start gave, held until the drag ends.
    GObjectRef<GdkDrag> drag_;
    std::optional<bool> previewTile_;
};

// Whether the widget lies in a sidebar drawn in its dark look.
bool showsDarkSidebar(const Gtk::Widget& widget);

// The title a row shows for the tab.
std::string tabRowShownTitleOf(const BrowserTab& tab);

// What a drop destination of `window` learns of a drag that reaches it.
TabDragFacts tabDragFacts(BrowserWindowState& window, const Glib::RefPtr<Gdk::Drop>& drop);
// What the tab list of `window` learns of a group drag that reaches it.
FolderDragFacts folderDragFacts(BrowserWindowState& window, const Glib::RefPtr<Gdk::Drop>& drop);
// The live tab of the window that an accepted drag names.
std::shared_ptr<BrowserTab> windowTabNamed(BrowserWindowState& window, const Uuid& tabID);

// The formats a tab list accepts: tabs, groups, and addresses as a URI list, plain text or a Mozilla
// link.
Glib::RefPtr<Gdk::ContentFormats> sidebarDropFormats(bool tabsOnly);
// Reads the addresses of a dropped text in the first of the address formats the drop offers.
void readDroppedAddresses(const Glib::RefPtr<Gdk::Drop>& drop, std::function<void(std::vector<Url>)> done);
// Reads what a drag of this program carries in `format` (at most the payload limit and a byte, so
// an oversize one fails), without blocking: the drag's own process answers the read.
void readDroppedPayload(const Glib::RefPtr<Gdk::Drop>& drop, std::string_view format,
                        std::function<void(std::optional<std::string>)> done);
// Reads a dropped tab payload (at most one byte more than the limit, so an oversize one fails).
void readDroppedTab(const Glib::RefPtr<Gdk::Drop>& drop, std::function<void(std::optional<std::string>)> done);
// Pins the tab of a drop on a pin zone (the pinned row's or the grid's) where the window's pin
// preview shows, or refuses a drop that is no valid tab drag of the window; finishes the drop.
void dropTabOnPinZone(BrowserWindowState& window, const Glib::RefPtr<Gdk::Drop>& drop, bool rowZone);
// Reads a dropped group payload the same way.
void readDroppedGroup(const Glib::RefPtr<Gdk::Drop>& drop, std::function<void(std::optional<std::string>)> done);

}  // namespace mirl
