#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/extensions/ExtensionAction.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class SidebarPresentation;
class TabStrip;
class WindowContext;
class ExtensionManager;
class ExtensionPopupPanel;
class IconButton;
class UserDefaults;

// One extension's button in the strip: its icon (the puzzle piece without one) with its badge.
class ExtensionStripButton : public Gtk::Button {
public:
    ExtensionStripButton(const Uuid& id, UserDefaults* defaults);
    ~ExtensionStripButton() override;

    const Uuid id;
    // Shows the extension as it stands: its icon is the image it drew where given, else the file
    // at `iconPath` of the extension's `folder`, read when the path changes; the puzzle piece
    // without one or when it can't be read.
    void show(const std::string& name, const std::filesystem::path& folder,
              const std::optional<std::string>& iconPath, const ActionIconImage* iconImage,
              const std::string& badge, const BadgeColor& badgeColor, bool enabled, bool dragged);
    const std::string& badgeText() const { return badgeText_; }
    bool showsIcon() const { return showsIcon_; }

private:
    class Badge;
    Gtk::Box face_;
    std::unique_ptr<Gtk::Widget> icon_;
    std::unique_ptr<Badge> badge_;
    std::string name_;
    std::optional<std::pair<std::filesystem::path, std::string>> iconFile_;
    std::optional<ActionIconImage> iconImage_;
    std::string badgeText_;
    bool showsIcon_ = false;
    UserDefaults* defaults_;
};

// The sidebar's extension strip, above the controls row: a button for each enabled extension of
// the profile the window shows, as many as fit the row and the rest in a grid that folds open
// above it; clicks run the extensions' actions and drags reorder them. It shows the action
// pop-up of its window's extensions.
class ExtensionStripView : public Gtk::Box {
public:
    // `sidebar` says whether the extensions show; the strip follows the window's tab list and
    // opens the extensions page through `actions`.
    ExtensionStripView(WindowContext& window, SidebarPresentation& sidebar, TabStrip& tabStrip,
                       WindowActions actions, UserDefaults* defaults = nullptr);
    ~ExtensionStripView() override;

    // Re-reads the window and its profile's extensions now.
    void update();
    // Where a pop-up of an extension without a button on show points instead.
    std::function<Gtk::Widget*()> fallbackAnchor;

    // The button of an extension, in the row or the grid; none for an extension not shown.
    ExtensionStripButton* buttonOf(const Uuid& id);
    // The extensions in the row and in the grid, in order.
    std::vector<Uuid> rowExtensions() const;
    std::vector<Uuid> gridExtensions() const;
    IconButton& overflowToggle() { return *toggle_; }
    Gtk::Label& placeholder() { return placeholder_; }
    bool overflowOpen() const { return overflow_; }
    void toggleExtensionOverflow();
    // The pop-up shown over this window; none when closed.
    ExtensionPopupPanel* popupPanel() { return panel_.get(); }

    // A drag of a button, as its drag source and the drop targets of the others report it.
    void extensionDragBegan(const Uuid& id);
    void extensionDragEnded();
    void extensionDragEntered(const Uuid& target);
    // Saves the order the drag shows; false without a drag.
    bool extensionDropped();
    // Moves the extension at `index` of the profile's list to the front, and saves.
    void moveToFirstSlot(std::size_t index);

    // How far the strip is revealed and the grid open, 0 to 1.
    double extensionProgress() const { return extensionProgress_; }
    double extensionOverflowProgress() const { return overflowProgress_; }
    bool moving() const { return revealTick_ != 0 || overflowTick_ != 0; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // A progress value that moves to its target on the frame clock, along `curve` over
    // `duration` seconds, or jumps there when motion is reduced.
    void moveTo(double& progress, guint& tick, double target, double duration, double (*curve)(double));
    void revealExtensions(bool shown);
    void followOverflowProgress();
    bool animates() const;
    double now() const;
    ExtensionManager* manager();
    void observeManager();
    void showPopup();
    void placeButtons(const std::vector<Uuid>& row, const std::vector<Uuid>& grid);
    ExtensionStripButton& makeButton(const Uuid& id);
    double bottomWidth() const;

    WindowContext& window_;
    SidebarPresentation& sidebar_;
    WindowActions actions_;
    UserDefaults* defaults_;
    Gtk::Box rowBox_;
    Gtk::Label placeholder_;
    Gtk::Box spacer_;
    std::unique_ptr<IconButton> settings_;
    std::unique_ptr<IconButton> toggle_;
    Gtk::ScrolledWindow gridScroll_;
    Gtk::Grid grid_;
    std::map<Uuid, std::unique_ptr<ExtensionStripButton>> buttons_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    std::unique_ptr<ExtensionPopupPanel> panel_;
    std::optional<Uuid> draggedExtensionID_;
    std::vector<Uuid> extensionOrder_;
    bool overflow_ = false;
    std::optional<bool> revealed_;
    double extensionProgress_ = 0;
    double overflowProgress_ = 0;
    guint revealTick_ = 0;
    guint overflowTick_ = 0;
    std::size_t gridRows_ = 0;
    std::size_t shownCapacity_ = 0;
    ExtensionManager* observed_ = nullptr;
    std::vector<sigc::connection> managerObservers_;
    std::vector<sigc::connection> observers_;
    ViewUpdate scheduled_{[this] { update(); }};
};

}  // namespace mirl
