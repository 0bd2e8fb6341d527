#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "core/sidebar/WeatherChip.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserApplication;
class WindowContext;
class TarnveldIcon;
class UserDefaults;
class WeatherRefresh;

// The weather card of the sidebar's bottom block: icon, place, condition and temperature of
// what the weather shows, in the full or compact look of the profile. Clicking it opens the
// weather settings. While it is on screen it keeps the weather fresh.
class WeatherChip : public Gtk::Button {
public:
    WeatherChip(WindowContext& window, BrowserApplication& application,
                UserDefaults* defaults = nullptr);
    ~WeatherChip() override;

    void update();
    const WeatherChipLook& look() const { return look_; }
    Gtk::Label& title() { return title_; }
    Gtk::Label& subtitle() { return subtitle_; }
    Gtk::Label& temperature() { return temperature_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    WindowContext& window_;
    BrowserApplication& application_;
    WeatherChipLook look_;
    Gtk::Box row_;
    Gtk::Box texts_;
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Label temperature_;
    TarnveldIcon* icon_ = nullptr;
    std::unique_ptr<WeatherRefresh> refresh_;
    ViewUpdate viewUpdate_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
