#pragma once

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <vector>

#include "core/downloads/DownloadControls.h"

namespace mirl {

class WindowContext;
class DownloadItem;
class DownloadManager;
class IconButton;

// The icon buttons beside a download, for its state: open and show once saved, pause and stop
// while it runs, else (in a window) what brings a stopped one back. They follow the item.
class DownloadControls : public Gtk::Box {
public:
    DownloadControls(DownloadManager& manager, std::shared_ptr<DownloadItem> item, WindowContext* window);
    ~DownloadControls() override;

    // Shows the buttons of the item's state now.
    void refresh();
    const std::vector<IconButton*>& buttons() const { return buttons_; }

private:
    DownloadManager& manager_;
    std::shared_ptr<DownloadItem> item_;
    WindowContext* window_;
    std::vector<DownloadControl> shown_;
    std::vector<IconButton*> buttons_;
    bool built_ = false;
};

// A download's context menu on a widget: its controls' actions, "open when finished", "copy
// download link" and "remove from list", as the item's state offers them.
class DownloadActions {
public:
    DownloadActions(Gtk::Widget& owner, DownloadManager& manager, std::shared_ptr<DownloadItem> item,
                    WindowContext* window);
    ~DownloadActions();
    DownloadActions(const DownloadActions&) = delete;
    DownloadActions& operator=(const DownloadActions&) = delete;

    // Rebuilds the menu for the item's state now.
    void refresh();
    void open(double x, double y);
    void perform(DownloadAction action);
    Glib::RefPtr<Gio::Menu> model() const { return model_; }
    Gtk::PopoverMenu* popover() const { return popover_.get(); }

private:
    Gtk::Widget& owner_;
    DownloadManager& manager_;
    std::shared_ptr<DownloadItem> item_;
    WindowContext* window_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::Menu> model_;
    std::vector<DownloadMenuItem> shown_;
    std::unique_ptr<Gtk::PopoverMenu> popover_;
};

// The action's name in the "download" action group of a row.
const char* downloadActionName(DownloadAction action);

}  // namespace mirl
