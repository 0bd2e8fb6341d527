#pragma once

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <vector>

#include "core/sidebar/DownloadTrayProgress.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

class BrowserWindowState;
class DownloadManager;
class UserDefaults;

// The square button at the start of the sidebar's controls that opens and closes the tray. It
// lights up as the tray opens and carries a thin bar in the profile's tint while the window's
// profile has downloads running: their share done, or a sweep while one has no size yet.
class DownloadTrayButton : public Gtk::Button {
public:
    DownloadTrayButton(BrowserWindowState& window, DownloadManager* downloads, std::function<void()> action,
                       UserDefaults* defaults = nullptr);
    ~DownloadTrayButton() override;

    // How far the tray is open.
    void setExpansion(double expansion);
    double expansion() const { return expansion_; }
    // Reads the downloads and the window's profile again.
    void update();
    const DownloadProgressSummary& summary() const { return summary_; }
    // The bar, shown while downloads run.
    Gtk::Widget& progressBar();

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Bar;

    BrowserWindowState& window_;
    DownloadManager* downloads_;
    std::function<void()> action_;
    Gtk::Overlay face_;
    TarnveldIcon icon_;
    Bar* bar_ = nullptr;
    double expansion_ = -1;
    DownloadProgressSummary summary_;
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
