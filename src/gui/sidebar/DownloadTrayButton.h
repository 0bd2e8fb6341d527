#pragma once

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <string>
#include <vector>

#include "core/sidebar/DownloadTrayProgress.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

class WindowContext;
class DownloadManager;
class UserDefaults;

// The square button at the start of the sidebar's controls that opens and closes the tray. It
// lights up as the tray opens, carries a thin bar in the profile's tint while the window's
// profile has downloads running (hidden while a flight of that profile is in the air), bounces
// when a flight lands on it and flashes in the tint when a download starts or finishes. Flights
// land on its centre.
class DownloadTrayButton : public Gtk::Button {
public:
    DownloadTrayButton(WindowContext& window, DownloadManager* downloads, std::function<void()> action,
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
    // The icon's bounce and the flash now (for tests and a look at the button).
    TrayBounce bounce() const;
    double flashOpacity() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;

private:
    class Bar;
    class Face;

    void feedbackChanged();
    void animate();
    double seconds() const;

    WindowContext& window_;
    DownloadManager* downloads_;
    std::function<void()> action_;
    Gtk::Overlay face_;
    TarnveldIcon icon_;
    Bar* bar_ = nullptr;
    double expansion_ = -1;
    DownloadProgressSummary summary_;
    // What the button last told assistive technologies of the progress.
    std::string spoken_;
    int arrivals_ = 0;
    int flashes_ = 0;
    // Monotonic seconds of the last bounce and flash start; none while still.
    std::optional<double> bounceStart_;
    std::optional<double> flashStart_;
    guint tick_ = 0;
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
