#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/sidebar/TabListMotion.h"
#include "core/sidebar/TabRowLook.h"
#include "core/sites/IconImage.h"
#include "gui/media/TitleViewport.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class ChromeLoadingIndicator;
class HoverTracking;
class IconButton;
class RowHoverAnchor;
class TarnveldIcon;

// A tab's title in a row: one line at its full width, its end fading out where the row cuts it.
void setUpTabTitle(FadingTitle& title);

// Connects `changed` to the changes of what a pinned tile shows of `tab`: the titles it is
// named by and the icon (pin glyph, custom glyph, site icon, page).
std::vector<sigc::connection> connectTabLabelChanges(BrowserTab& tab, const std::function<void()>& changed);
// As above, and what a row adds: loading, sleep and the media playing. A load's progress, a
// hovered link and the rest of the tab leave the row alone.
std::vector<sigc::connection> connectTabRowChanges(BrowserTab& tab, const std::function<void()>& changed);

// How a tab row's content answers a press: it dims and shrinks about its centre, easing on the
// owner's frame clock (or jumping with reduced motion or without the desktop's animations).
class RowPressMotion {
public:
    explicit RowPressMotion(Gtk::Widget& owner) : owner_(owner) {}
    ~RowPressMotion();
    RowPressMotion(const RowPressMotion&) = delete;
    RowPressMotion& operator=(const RowPressMotion&) = delete;

    void setPressed(bool pressed);
    bool pressed() const { return pressed_; }
    // The pose drawn in this frame.
    TabRowPressPose pose() const;
    bool moving() const;
    // Draws `child` of the owner in the current pose, about the child's centre.
    void snapshotChild(Gtk::Widget& child, const Glib::RefPtr<Gtk::Snapshot>& snapshot);

private:
    double now() const;

    Gtk::Widget& owner_;
    EasedValue progress_;
    bool pressed_ = false;
    guint tick_ = 0;
};

// A tab's icon in the sidebar: a pin's own glyph, else the tab's glyph or site icon, else its
// page's icon. It carries the icon picker that opens while the window's `tabList.editingTabIconID`
// names the tab.
class EditableTabIcon : public Gtk::Box {
public:
    EditableTabIcon(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab, double size);
    ~EditableTabIcon() override;

    void update();
    // Stores the glyph (none: the site's icon again) as the tab's icon and closes the picker.
    void setIcon(const std::optional<std::string>& glyph);
    // The icon being edited, or the globe.
    std::string currentGlyph() const;
    Gtk::Popover& picker() { return picker_; }

private:
    void buildPicker();

    BrowserWindowState& window_;
    std::weak_ptr<BrowserTab> tab_;
    double size_;
    std::string shownKey_;
    IconImageRef shownImage_;
    Gtk::Popover picker_;
    bool pickerShown_ = false;
};

// The inside of a tab's row, the same in an ordinary row and in each half of a split pair: the
// tab's icon and fading title, which a press dims and shrinks and a press that moves drags; over
// its trailing end the tab's marks (loading, media, sleep) and, under the pointer, its unpin and
// close buttons. The title keeps clear of those by the row's trailing reserve; a press near the
// buttons selects the tab without ever starting a drag.
class TabRowContent : public Gtk::Overlay {
public:
    TabRowContent(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab);
    ~TabRowContent() override;

    // Re-reads the tab; `hovered` brings up its unpin and close buttons.
    void update(bool hovered);
    // A full row lets its marks lie over the title's faded end; a narrow half, where short titles
    // reach the marks too, keeps the title clear of every item it shows.
    void keepTitleClearOfItems() { clearOfItems_ = true; }
    // What the trailing items take from the title, and how far short of the trailing edge a press
    // stops being able to drag, for the state last read.
    const TabRowState& state() const { return state_; }

    RowPressMotion& press() { return press_; }
    const RowPressMotion& press() const { return press_; }
    // The icon and title, which presses dim and drags carry.
    Gtk::Widget& main() { return main_; }
    std::optional<double> titleFadeStart() const;
    const Gtk::Label& titleLabel() const { return title_.line(); }
    // The title's place between the icon and the trailing reserve.
    const Gtk::Widget& titleFrame() const;
    TabDragArea& dragArea() { return *drag_; }
    IconButton& closeButton() { return *close_; }
    IconButton& unpinButton() { return *unpin_; }
    Gtk::Button& mediaButton() { return *mediaButton_; }
    Gtk::Widget& loadingMark();
    Gtk::Widget& sleepMark();
    EditableTabIcon& icon() { return *icon_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    BrowserWindowState& window_;
    std::weak_ptr<BrowserTab> tab_;
    Gtk::Box main_;
    std::unique_ptr<EditableTabIcon> icon_;
    FadingTitle title_{"mirl-tab-title"};
    std::unique_ptr<Gtk::Widget> trailing_;
    bool clearOfItems_ = false;
    std::unique_ptr<ChromeLoadingIndicator> loading_;
    std::unique_ptr<Gtk::Button> mediaButton_;
    std::optional<TabRowMediaButton> shownMedia_;
    std::unique_ptr<TarnveldIcon> sleep_;
    std::unique_ptr<IconButton> unpin_;
    std::unique_ptr<IconButton> close_;
    // The unpin and close buttons; shown only under the pointer, so that it takes no spacing else.
    Gtk::Box* cluster_ = nullptr;
    std::unique_ptr<TabDragArea> drag_;
    RowPressMotion press_{*this};
    TabRowState state_;
};

// One tab of the sidebar's list: icon and title on the row's rounded background and, at the
// trailing end, the loading and sleep marks and, under the pointer, the unpin and close buttons.
// Clicking selects the tab; a press that moves drags it.
class TabRow : public Gtk::Box {
public:
    TabRow(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab);
    ~TabRow() override;

    // Re-reads the tab and the window.
    void update();
    // A change of what the row shows asked for an update that hasn't run yet.
    bool updatePending() const { return update_.pending(); }
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }
    bool isSelected() const { return selected_; }
    bool hovered() const { return hovered_; }
    bool pressed() const { return content_.press().pressed(); }
    // How the row's content is drawn in this frame while a press dims and shrinks it.
    TabRowPressPose drawnPressPose() const { return content_.press().pose(); }
    bool pressAnimating() const { return content_.press().moving(); }
    // Where the title starts fading, in points from its start (none: it fits).
    std::optional<double> titleFadeStart() const { return content_.titleFadeStart(); }
    TabRowContent& content() { return content_; }
    TabDragArea& dragArea() { return content_.dragArea(); }
    IconButton* closeButton() { return &content_.closeButton(); }
    IconButton* unpinButton() { return &content_.unpinButton(); }
    Gtk::Button& mediaButton() { return content_.mediaButton(); }
    const Gtk::Label& titleLabel() const { return content_.titleLabel(); }
    RowHoverAnchor& hoverAnchor() { return *hoverAnchor_; }
    EditableTabIcon& icon() { return content_.icon(); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setHovered(bool hovered);

    BrowserWindowState& window_;
    std::weak_ptr<BrowserTab> tab_;
    TabRowContent content_;
    // Resting the pointer on the row brings up the tab's card.
    std::unique_ptr<RowHoverAnchor> hoverAnchor_;
    // The row's own hover (its fill, the unpin and close buttons), from the shared tracker.
    std::unique_ptr<HoverTracking> hover_;
    bool hovered_ = false;
    bool selected_ = false;
    bool pinned_ = false;
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
