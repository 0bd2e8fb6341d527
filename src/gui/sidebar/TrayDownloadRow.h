#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>

#include <memory>
#include <vector>

#include "core/downloads/DownloadControls.h"

namespace mirl {

class WindowContext;
class DownloadActions;
class DownloadControls;
class DownloadItem;
class DownloadManager;
class IconButton;

// One row of the tray's downloads: the file's name (fading out before the controls), under it
// a progress bar or the download's state, and on the right the download's controls. A right
// click opens the download's menu. Unlike the other tray rows it is not a button. It follows
// its item.
class TrayDownloadRow : public Gtk::Overlay {
public:
    TrayDownloadRow(DownloadManager& manager, WindowContext& window, std::shared_ptr<DownloadItem> item);
    ~TrayDownloadRow() override;

    const DownloadItem& item() const { return *item_; }
    // Shows the item as it is now.
    void update();
    // Runs what a control or the menu offers, as their clicks do.
    void perform(DownloadAction action);

    // For tests and a look at the row.
    const std::vector<IconButton*>& controls() const;
    int controlsWidth() const { return controlsWidth_; }
    Gtk::Widget& name();
    bool nameStruck() const;
    Gtk::ProgressBar* progressBar() { return progress_; }
    Gtk::Label* statusLabel() { return status_; }
    Glib::RefPtr<Gio::Menu> menuModel() const;
    void openMenu(double x, double y);

private:
    DownloadManager& manager_;
    WindowContext& window_;
    std::shared_ptr<DownloadItem> item_;
    Gtk::Box stack_, column_;
    // The name line, made by the row.
    class FadingText;
    FadingText* name_ = nullptr;
    Gtk::ProgressBar* progress_ = nullptr;
    Gtk::Label* status_ = nullptr;
    DownloadControls* controls_ = nullptr;
    std::unique_ptr<DownloadActions> actions_;
    std::string labelled_;
    int controlsWidth_ = 28;
    sigc::connection observer_;
};

}  // namespace mirl
