#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <string>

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
    Gtk::MenuButton* settingsButton() { return settings_.get(); }
    void refresh();

private:
    void buildMenu();

    StartPage& page_;
    std::string id_;
    StartWidgetSize size_;
    bool editing_;
    std::unique_ptr<StartWidgetView> content_;
    std::unique_ptr<Gtk::MenuButton> settings_;
    std::unique_ptr<Gtk::PopoverMenu> contextMenu_;
    std::unique_ptr<StartWidgetDragHandle> dragHandle_;
    std::unique_ptr<StartWidgetResizeHandle> resizeHandle_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

}  // namespace mirl
