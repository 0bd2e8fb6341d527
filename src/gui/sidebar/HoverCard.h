#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/sidebar/TabHoverController.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;

// What a sidebar row needs to carry a hover card: it follows the pointer over `row` and tells
// the window's hover controller. A row keeps one as long as it lives; its card goes with it.
class RowHoverAnchor : public TabHoverAnchor {
public:
    RowHoverAnchor(Gtk::Widget& row, BrowserWindowState& window, TabHoverController::Target target);
    ~RowHoverAnchor() override;
    RowHoverAnchor(const RowHoverAnchor&) = delete;
    RowHoverAnchor& operator=(const RowHoverAnchor&) = delete;

    void setTarget(TabHoverController::Target target) { target_ = std::move(target); }
    Gtk::Widget& row() const { return row_; }
    bool isShowable() const override;
    bool pointerInside() const override;
    // The pointer came onto the row or left it (what the motion controller reports).
    void pointerEntered();
    void pointerLeft();

private:
    Gtk::Widget& row_;
    BrowserWindowState& window_;
    TabHoverController::Target target_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    std::vector<sigc::connection> connections_;
    bool inside_ = false;
};

// The card of a tab or a group beside its row: its title, a second line and its actions. A tab
// card shows the page's latest picture when the preview cache holds one.
class HoverCard : public Gtk::Box {
public:
    HoverCard(BrowserWindowState& window, const TabHoverController::Target& target);

    // Where the tab card's "tab actions" button opens the tab's menu; none leaves it out.
    static std::function<void(BrowserTab&, Gtk::Widget&)> tabMenu;

private:
    void buildTabCard(BrowserTab& tab);
    void buildGroupCard(const Uuid& groupID);
    Gtk::Box& actionRow();

    BrowserWindowState& window_;
};

// Shows the window's hover card in a popover at the row it belongs to, for as long as the
// window's hover controller says; reports the pointer on the card back to the controller.
class HoverCardPresenter {
public:
    explicit HoverCardPresenter(BrowserWindowState& window);
    ~HoverCardPresenter();
    HoverCardPresenter(const HoverCardPresenter&) = delete;
    HoverCardPresenter& operator=(const HoverCardPresenter&) = delete;

    // The popover while a card shows; none otherwise.
    Gtk::Popover* popover() const { return popover_.get(); }
    HoverCard* card() const { return card_; }

private:
    void update();
    void close();

    BrowserWindowState& window_;
    std::unique_ptr<Gtk::Popover> popover_;
    HoverCard* card_ = nullptr;
    Gtk::Widget* anchor_ = nullptr;
    sigc::connection shown_;
};

}  // namespace mirl
