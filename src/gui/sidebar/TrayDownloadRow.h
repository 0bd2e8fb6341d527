#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/progressbar.h>

#include <memory>
#include <vector>

#include "core/downloads/DownloadControls.h"
#include "core/downloads/DownloadManager.h"

namespace mirl {

class BrowserWindowState;
class IconButton;

// One row of the tray's downloads: the file's name (fading out before the controls), under it
// a progress bar or the download's state, and on the right the download's controls. A right
// click opens the download's menu. Unlike the other tray rows it is not a button.
class TrayDownloadRow : public Gtk::Overlay {
public:
    TrayDownloadRow(DownloadManager& manager, BrowserWindowState& window, const DownloadItem& item);
    ~TrayDownloadRow() override;

    const DownloadItem& item() const { return item_; }
    // Shows the item as it is now.
    void update(const DownloadItem& item);
    // Runs what a control or the menu offers, as their clicks do.
    void perform(DownloadAction action);

    // For tests and a look at the row.
    const std::vector<IconButton*>& controls() const { return controls_; }
    int controlsWidth() const { return controlsWidth_; }
    Gtk::Widget& name();
    bool nameStruck() const;
    Gtk::ProgressBar* progressBar() { return progress_; }
    Gtk::Label* statusLabel() { return status_; }
    Glib::RefPtr<Gio::Menu> menuModel() const { return menuModel_; }
    void openMenu(double x, double y);

private:
    void rebuildControls();
    void rebuildMenu();

    DownloadManager& manager_;
    BrowserWindowState& window_;
    DownloadItem item_;
    Gtk::Box stack_, column_, controlBox_;
    // The name line, made by the row.
    class FadingText;
    FadingText* name_ = nullptr;
    Gtk::ProgressBar* progress_ = nullptr;
    Gtk::Label* status_ = nullptr;
    std::vector<IconButton*> controls_;
    std::vector<DownloadControl> shownControls_;
    std::vector<DownloadMenuItem> shownMenu_;
    bool controlsBuilt_ = false;
    std::string labelled_;
    int controlsWidth_ = 28;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::Menu> menuModel_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
};

}  // namespace mirl
