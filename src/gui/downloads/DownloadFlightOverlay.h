#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/downloads/DownloadFeedback.h"

namespace mirl {

class WindowContext;

// The transparent layer over a window's content in which a download's icon flies from the
// click to the tray button: a silhouette of the file type's icon in the profile's tint, along
// an arc, swelling, tilting and fading into the button in 0.72 seconds. It takes no pointer
// events and is hidden from assistive technologies.
class DownloadFlightOverlay : public Gtk::Widget, public DownloadFlightSurface {
public:
    explicit DownloadFlightOverlay(WindowContext& window);
    ~DownloadFlightOverlay() override;

    bool canReachTray() const override;
    void fly(const DownloadFlight& flight, std::function<void()> landed) override;
    void endFlights() override;

    std::size_t flightsInTheAir() const { return flights_.size(); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Flight;

    // The window's tray button while it shows.
    Gtk::Widget* trayButton() const;
    void tick();
    double seconds() const;

    WindowContext& window_;
    std::vector<std::unique_ptr<Flight>> flights_;
    guint tick_ = 0;
};

}  // namespace mirl
