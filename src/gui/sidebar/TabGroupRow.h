#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <optional>

#include "core/base/GLibHandle.h"
#include "core/model/TabGroup.h"
#include "core/sidebar/window/GroupNameEdit.h"
#include "gui/sidebar/HoverCard.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class HoverTracking;
class IconButton;
class TarnveldPicker;

// The sidebar row of one tab group: its icon (which opens the icon and colour picker), its
// name (a click folds the group, a double click renames it, a drag moves it), the inline name
// field while it is renamed, the disclosure button and, under the pointer, the delete button.
// A right click opens the group's menu. The sidebar's list places one per group entry and
// calls `update` with the group as it is now; the row keeps no state of the model.
class TabGroupRow : public Gtk::Box {
public:
    TabGroupRow(BrowserWindowState& window, const TabGroup& group);
    ~TabGroupRow() override;

    const TabGroup& group() const { return group_; }
    void update(const TabGroup& group);

    // The group drag's bytes a drag of this row carries.
    std::string dragPayload() const;
    // What the row's controls do, also for tests.
    void openStylePicker();
    void openMenu();
    void deleteGroup();
    void clickName(int presses);
    // The pointer over the icon: the "more" glyph takes the emoji's place.
    void hoverIcon(bool hovered);
    bool iconHovered() const { return iconHovered_; }
    // The glyph drawn over the emoji while the icon is hovered.
    Gtk::Widget& moreGlyph() { return *more_; }
    Gtk::Popover* stylePicker() const { return picker_.get(); }
    // The open picker's glyph part and swatches (none while closed).
    TarnveldPicker* glyphPicker() const { return glyphPicker_; }
    const std::vector<Gtk::Button*>& swatches() const { return swatches_; }
    Gtk::PopoverMenu* menu() const { return menu_.get(); }
    Gtk::Entry* nameField() const { return field_; }
    Gtk::Label& nameLabel() { return name_; }
    // The name's area: a click folds, a drag moves the group.
    Gtk::Widget& nameArea() { return nameArea_; }
    // The name as an accessible button: pressing it (keyboard or assistive technology) folds
    // or unfolds the group. The pointer reaches the name's area instead.
    Gtk::Button& nameButton() { return nameButton_; }
    IconButton& disclosure() { return *disclosure_; }

    // A change of the window waits for the row to read its group again.
    bool followUpPending() const { return followUp_.pending(); }

private:
    void build();
    void refresh();
    // Reads the group again and shows it when it changed.
    void followGroup();
    void startEditing();
    void stopEditing();
    void installActions();
    void markChosenSwatch();
    // A press on the name that has moved far enough carries the group away.
    void startGroupDrag();
    static void groupDragEnded(GdkDrag* drag, gpointer self);

    BrowserWindowState& window_;
    TabGroup group_;
    Uuid profileID_;
    Gtk::Box iconFace_;
    Gtk::Overlay iconStack_;
    Gtk::Widget* glyph_ = nullptr;
    std::string shownIcon_;
    Gtk::Widget* more_ = nullptr;
    bool iconHovered_ = false;
    Gtk::Button iconButton_;
    Gtk::Box nameArea_;
    Gtk::Button nameButton_;
    Gtk::Label name_;
    Gtk::Entry* field_ = nullptr;
    std::unique_ptr<GroupNameEdit> edit_;
    IconButton* disclosure_ = nullptr;
    IconButton* delete_ = nullptr;
    std::unique_ptr<Gtk::Popover> picker_;
    std::vector<Gtk::Button*> swatches_;
    TarnveldPicker* glyphPicker_ = nullptr;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    Glib::RefPtr<Gtk::CssProvider> colorStyle_;
    Glib::RefPtr<Gtk::GestureClick> nameClick_;
    Glib::RefPtr<Gtk::GestureDrag> nameDrag_;
    double pressX_ = 0, pressY_ = 0;
    // The press under way may still become a drag; set from the press until it drags or ends.
    bool pressing_ = false;
    // The reference the start gave, held until the drag ends.
    GObjectRef<GdkDrag> groupDrag_;
    RowHoverAnchor anchor_;
    // After the widgets they follow, so they go first.
    std::unique_ptr<HoverTracking> iconHover_;
    std::unique_ptr<HoverTracking> rowHover_;
    std::vector<sigc::connection> observers_;
    ViewUpdate followUp_{[this] { followGroup(); }};
    bool committing_ = false;
};

}  // namespace mirl
