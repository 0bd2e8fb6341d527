#pragma once

#include <giomm/simpleactiongroup.h>
#include <gsk/gsk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <string>

#include "core/model/StartWidgetOptions.h"
#include "core/model/StartWidgetSize.h"

namespace mirl {

class StartPage;
class StartWidgetView;
class StartWidgetDragHandle;
class StartWidgetResizeHandle;

// The rounded, translucent frame around one widget; in edit mode with a header (drag handle,
// title, settings menu) and a resize corner. Its settings are also its context menu.
class StartWidgetCard : public Gtk::Box {
public:
    StartWidgetCard(StartPage& page, std::string id, StartWidgetSize size, bool editing);
    ~StartWidgetCard() override;

    const std::string& id() const { return id_; }
    StartWidgetView& content() { return *content_; }
    // The settings button of the edit chrome, in edit mode only.
    Gtk::MenuButton* settingsButton();
    // The menu the settings button shows, made when it first opens or is asked for; its popover
    // is made from it when the button first opens.
    Glib::RefPtr<Gio::MenuModel> settingsMenu();
    // The size a corner drag previews, shown beside the corner while it runs.
    const Gtk::Label& previewSizeLabel() const { return previewSize_; }
    void refresh();
    // Shows or hides the edit chrome, and the content follows the page's edit mode; the card, its
    // actions and its menus stay.
    void setEditing(bool editing);
    // The menu of a secondary click at (x, y).
    void openContextMenu(double x, double y);

    // A card's fill and edge drawn once for a size and their colours.
    struct Face;
    // The face the card draws in its mode, once kept; null while it draws them the toolkit's way.
    std::shared_ptr<const Face> keptFace() const { return faces_[editing_ ? 1 : 0]; }

protected:
    void on_unmap() override;
    // The frame fills its rounded shape, clips what it holds to it and strokes its edge, stronger
    // in edit mode: drawn, not styled, so that the mode restyles none of the cards' contents.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // What the settings menu shows of the profile; the menu is made again when it changes.
    struct MenuInputs {
        StartWidgetOptions options;
        StartWidgetSize size = StartWidgetSize::small;
        std::string pinStyle;
        bool operator==(const MenuInputs&) const = default;
    };
    MenuInputs menuInputs() const;
    void makeChrome();
    // Shows the edit chrome in edit mode and hides it outside, with the handles that drag and
    // resize the card.
    void showChrome();
    void buildContent();
    // The actions, and the menus' items where a menu shows them or `withItems`.
    void buildMenu(bool withItems = false);
    // Gives the settings button the menu it shows, when it has none or an older one.
    void showSettingsMenu();
    // Whether the settings button's popover or the context menu, once made, shows the menu's items.
    bool menuShown() const;

    // The card's fill and edge as the cairo renderer draws them, drawn once for a size and their
    // colours once the card has shown, and shared by the shown cards of that size: that renderer
    // covers a rounded shape row by row through a mask of its coverage, which for every card was
    // a fifth of a frame's work where the cards change, as in edit mode. Null until it is kept.
    GskRenderNode* face(const GskRoundedRect& shape, const GdkRGBA& fill, const GdkRGBA& edge);
    // The fill under the card's contents: the theme's window colour, or the page's dark grey.
    GdkRGBA fillColor();

    StartPage& page_;
    std::string id_;
    StartWidgetSize size_;
    bool editing_;
    // One for each mode, whose edges differ.
    std::shared_ptr<const Face> faces_[2];
    sigc::connection faceLater_;
    Gtk::Overlay overlay_;
    Gtk::Box stack_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label previewSize_;
    std::unique_ptr<StartWidgetView> content_;
    // What the content was built from: options that change build it again.
    StartWidgetOptions contentOptions_;
    // The edit chrome, made when edit mode is first entered and shown in it only: the header row
    // over the content, its drag handle, and the resize corner.
    Gtk::Box* header_ = nullptr;
    Gtk::Box* handle_ = nullptr;
    Gtk::Box* corner_ = nullptr;
    std::unique_ptr<Gtk::MenuButton> settings_;
    // The settings menu's model; the button's popover (the world clock's holds hundreds of places,
    // a quarter of a second to make) is made from it when the button first opens, and made again
    // from a changed menu only once it has been made.
    Glib::RefPtr<Gio::MenuModel> settingsModel_;
    bool settingsStale_ = false;
    // The context menu's model; its widgets (the world clock's hold hundreds of places) are
    // made when it first opens, not with every card.
    Glib::RefPtr<Gio::Menu> contextModel_;
    std::unique_ptr<Gtk::PopoverMenu> contextMenu_;
    bool contextStale_ = false;
    std::unique_ptr<StartWidgetDragHandle> dragHandle_;
    std::unique_ptr<StartWidgetResizeHandle> resizeHandle_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    MenuInputs shownMenu_;
};

}  // namespace mirl
