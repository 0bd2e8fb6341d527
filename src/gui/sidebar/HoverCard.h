#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/RgbaColor.h"
#include "core/icons/MirlIcon.h"
#include "core/web/PageSnapshots.h"
#include "core/windows/TabHoverController.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class HoverTracking;
class IconButton;
struct TabGroup;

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
    // The pointer came onto the row or left it (what the hover tracker reports).
    void pointerEntered();
    void pointerLeft();

private:
    Gtk::Widget& row_;
    BrowserWindowState& window_;
    TabHoverController::Target target_;
    std::unique_ptr<HoverTracking> hover_;
    Glib::RefPtr<Gtk::GestureClick> press_;
    std::vector<sigc::connection> connections_;
    bool inside_ = false;
};

// The card of a tab or a group beside its row: its title, a second line and its actions. A tab
// card shows the page's latest picture when the preview cache holds one. It follows what it
// shows of the tab and the window while it is up.
class HoverCard : public Gtk::Box {
public:
    HoverCard(BrowserWindowState& window, const TabHoverController::Target& target);
    ~HoverCard() override;

    // Brings the card up to date with the model now (changes are otherwise taken once per
    // main-loop turn, before the next frame). The card keeps its widgets and changes them in place.
    void refresh();
    // A change of what the card shows waits for its refresh.
    bool refreshPending() const { return update_.pending(); }
    // The tab card's "tab actions" button, and the tab's menu while it is open from there.
    IconButton* menuButton() const { return more_; }
    Gtk::PopoverMenu* tabMenu() const { return menu_; }
    // The colour the card's controls take for their focus: a private profile's tint; none for
    // the desktop's own accent.
    const std::optional<RgbaColor>& accent() const { return accent_; }

private:
    void scheduleRefresh();
    void observe();
    std::shared_ptr<BrowserTab> findTab() const;
    void buildTabCard();
    void buildGroupCard();
    void showTab(BrowserTab& tab);
    void showGroup(const TabGroup& group);
    // Shows or hides what the card shows of its tab or group, for when it has gone.
    void showContent(bool shown);
    IconButton& addAction(MirlIcon icon, const std::string& label, std::function<void()> run);
    void openTabMenu();
    void paintAccent(Gtk::Widget& control);

    BrowserWindowState& window_;
    TabHoverController::Target target_;
    std::optional<RgbaColor> accent_;
    Glib::RefPtr<Gtk::CssProvider> accentStyle_;
    // The picture, the two lines and the action row, made once and kept up to date; the menu
    // button keeps a menu open from it.
    Gtk::Box content_;
    Gtk::Picture* picture_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* subtitle_ = nullptr;
    Gtk::Box actionRow_;
    Gtk::Box buttons_;
    std::vector<IconButton*> actions_;
    IconButton* more_ = nullptr;
    Gtk::PopoverMenu* menu_ = nullptr;
    std::string accessibleLabel_;
    std::weak_ptr<BrowserTab> observedTab_;
    // The page picture's texture, made again only when the cache holds another picture: the card
    // follows its tab's titles and address, which come often while a page loads.
    std::shared_ptr<const PageSnapshot> pictureImage_;
    Glib::RefPtr<Gdk::Texture> pictureTexture_;
    std::vector<sigc::connection> windowObservers_, tabObservers_;
    ViewUpdate update_{[this] { refresh(); }};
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
    // The card that went and is fading out, until its fade ends.
    Gtk::Popover* fadingPopover() const { return fading_.get(); }

private:
    void update();
    void close();
    void fadeOut();
    void finishFade();
    void watchListScroll(Gtk::Widget& anchor);

    BrowserWindowState& window_;
    std::unique_ptr<Gtk::Popover> popover_;
    HoverCard* card_ = nullptr;
    Gtk::Widget* anchor_ = nullptr;
    sigc::connection shown_;
    sigc::connection sidebarPresented_;
    sigc::connection sidebarHovered_;
    sigc::connection listScrolled_;
    std::unique_ptr<Gtk::Popover> fading_;
    sigc::connection fadingAnchorGone_;
    sigc::connection fadeEnd_;
    guint fadeTick_ = 0;
    std::chrono::nanoseconds fadeStart_{0};
    double fadeDuration_ = 0.14;
};

}  // namespace mirl
