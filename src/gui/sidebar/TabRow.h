#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>

#include "core/sidebar/TabListMotion.h"
#include "core/sidebar/TabRowLook.h"
#include "core/sites/IconImage.h"
#include "gui/sidebar/TabDragSupport.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class ChromeLoadingIndicator;
class HoverTracking;
class IconButton;
class RowHoverAnchor;
class TarnveldIcon;
class TrailingFade;

// A tab's title in a row: one line at its full width, its end fading out where the row cuts it.
std::unique_ptr<TrailingFade> makeFadingTitle(Gtk::Label& label);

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
// page's icon. It carries the icon picker that opens while the window's `editingTabIconID`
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

// One tab of the sidebar's list: icon and title on the row's rounded background and, at the
// trailing end, the loading and sleep marks and, under the pointer, the unpin and close buttons.
// Clicking selects the tab; a press that moves drags it.
class TabRow : public Gtk::Box {
public:
    TabRow(BrowserWindowState& window, std::shared_ptr<BrowserTab> tab);
    ~TabRow() override;

    // Re-reads the tab and the window.
    void update();
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }
    bool isSelected() const { return selected_; }
    bool hovered() const { return hovered_; }
    bool pressed() const { return press_.pressed(); }
    // How the row's content is drawn in this frame while a press dims and shrinks it.
    TabRowPressPose drawnPressPose() const { return press_.pose(); }
    bool pressAnimating() const { return press_.moving(); }
    // Where the title starts fading, in points from its start (none: it fits).
    std::optional<double> titleFadeStart() const;
    TabDragArea& dragArea() { return *drag_; }
    IconButton* closeButton() { return close_.get(); }
    IconButton* unpinButton() { return unpin_.get(); }
    Gtk::Button& mediaButton() { return *mediaButton_; }
    const Gtk::Label& titleLabel() const { return title_; }
    RowHoverAnchor& hoverAnchor() { return *hoverAnchor_; }
    EditableTabIcon& icon() { return *icon_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setHovered(bool hovered);

    BrowserWindowState& window_;
    std::weak_ptr<BrowserTab> tab_;
    Gtk::Box main_;
    std::unique_ptr<EditableTabIcon> icon_;
    Gtk::Label title_;
    std::unique_ptr<TrailingFade> titleFade_;
    Gtk::Box trailing_;
    std::unique_ptr<ChromeLoadingIndicator> loading_;
    std::unique_ptr<Gtk::Button> mediaButton_;
    std::optional<TabRowMediaButton> shownMedia_;
    std::unique_ptr<TarnveldIcon> sleep_;
    std::unique_ptr<IconButton> unpin_;
    std::unique_ptr<IconButton> close_;
    std::unique_ptr<TabDragArea> drag_;
    // Resting the pointer on the row brings up the tab's card.
    std::unique_ptr<RowHoverAnchor> hoverAnchor_;
    // The row's own hover (its fill, the unpin and close buttons), from the shared tracker.
    std::unique_ptr<HoverTracking> hover_;
    bool hovered_ = false;
    RowPressMotion press_{*this};
    bool selected_ = false;
    bool pinned_ = false;
    sigc::connection observer_;
    sigc::connection mediaObserver_;
    sigc::connection idle_;
};

}  // namespace mirl
