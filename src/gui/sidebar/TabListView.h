#pragma once

#include <gtkmm/dropcontrollermotion.h>
#include <gtkmm/droptargetasync.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/sidebar/SidebarEntries.h"
#include "core/sidebar/TabInsertionLayout.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class TabRow;

// The new-tab row: "new tab" with its key, or "pin as tab" while a tab is dragged.
class NewTabRow : public Gtk::Box {
public:
    explicit NewTabRow(BrowserWindowState& window);
    void update();

private:
    BrowserWindowState& window_;
    Gtk::Box label_;
    Gtk::Box icon_;
    Gtk::Label text_;
    Gtk::Label hint_;
    bool pinTarget_ = false;
};

// The scrolled list of the sidebar's rows. Only the rows near the viewport are built in long
// lists; the rest stay as room in the list's height. Tabs and addresses dropped on it move or
// open tabs where the insertion indicator shows; a dragged group moves among the groups.
class TabListView : public Gtk::ScrolledWindow {
public:
    explicit TabListView(BrowserWindowState& window);
    ~TabListView() override;

    // Reads the window again now (changes are otherwise picked up once per main-loop turn).
    void refresh();
    // Builds the rows the viewport shows now, as after a scroll.
    void mountVisible();

    const SidebarLayout& layout() const { return layout_; }
    // The rows built now, by entry id.
    const std::map<Uuid, Gtk::Widget*>& mountedRows() const { return mounted_; }
    TabRow* rowOf(const Uuid& tabID) const;
    const std::optional<TabDropPosition>& dropPosition() const { return drop_.candidate; }

    // A drag over the list at `y` (list coordinates); answers whether it would be taken, and
    // the drop there. Tests reach the drop handling through these as the drop target does.
    bool dragMotion(const Glib::RefPtr<Gdk::Drop>& drop, double y);
    void dragLeave();
    bool dragDrop(const Glib::RefPtr<Gdk::Drop>& drop, double y);

private:
    class Canvas;

    void scheduleRefresh(bool model);
    void apply();
    void scrollToSelected();
    Gtk::Widget* makeRow(const SidebarEntry& entry);
    bool isTabDrag(const Glib::RefPtr<Gdk::Drop>& drop) const;
    bool isGroupDrag(const Glib::RefPtr<Gdk::Drop>& drop) const;
    void autoscroll(double y);

    BrowserWindowState& window_;
    std::unique_ptr<Canvas> canvas_;
    SidebarLayout layout_;
    // Groups that opened at the last model change: their rows fade in as they are first built.
    std::vector<Uuid> unfolded_;
    std::vector<Uuid> entryIDs_;
    std::map<Uuid, std::shared_ptr<BrowserTab>> tabs_;
    std::map<Uuid, Gtk::Widget*> mounted_;
    std::map<Uuid, std::unique_ptr<Gtk::Widget>> rows_;
    std::optional<Uuid> shownSelection_;
    DropCandidate drop_;
    DragAutoscrollPacer pacer_;
    Glib::RefPtr<Gtk::DropTargetAsync> target_;
    bool modelDirty_ = true;
    bool refreshPending_ = false;
    sigc::connection idle_;
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
