#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tabs/window/BackForwardMenu.h"

namespace mirl {

class BrowserWindowState;
class WindowContext;

// Gives a back (or forward) button its history menu: holding the button, a Ctrl-click or a
// right-click lists the selected tab's pages in that direction, and choosing one goes there.
// A press that opened the menu never also steps. The button keeps its own click for one step.
void attachBackForwardMenu(Gtk::Widget& button, WindowContext& window, bool backward);

// The history menu of one direction: its title, then one row per page, nearest first, each
// with the site's icon (a blank square when the favicon service holds none), the title, and
// the address as its tooltip. Up and Down move a highlight, as the pointer does; Return or a
// click goes to the page while its tab is still the selected one; Escape closes the menu.
class BackForwardMenuPopover : public Gtk::Popover {
public:
    BackForwardMenuPopover(WindowContext& window, std::vector<HistoryDestination> destinations,
                           const std::string& title);

    const std::vector<HistoryDestination>& destinations() const { return destinations_; }
    // The rows, in the destinations' order.
    const std::vector<Gtk::Button*>& rows() const { return rows_; }
    std::optional<std::size_t> highlighted() const { return highlighted_; }
    // Handles a key as the menu's key controller does; false when the key is not the menu's.
    bool handleKey(unsigned keyval);
    // Closes the menu and goes to the page of that row.
    void choose(std::size_t index);

private:
    void highlight(std::optional<std::size_t> index);

    std::weak_ptr<BrowserWindowState*> window_;
    std::vector<HistoryDestination> destinations_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label title_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
    std::vector<Gtk::Button*> rows_;
    std::optional<std::size_t> highlighted_;
};

// Opens the history menu of a button's direction; none when it has no page.
BackForwardMenuPopover* showBackForwardMenu(Gtk::Widget& button, WindowContext& window, bool backward);

}  // namespace mirl
