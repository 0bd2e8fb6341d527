#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <optional>
#include <vector>

#include "core/model/BrowserPreferences.h"
#include "core/monitor/PerformanceIndicatorState.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class WindowContext;
class ResourceMonitor;
class UserDefaults;

// The small button that tells whether game mode or the power saver is in force, shown as the
// user's visibility choice says, with a pop-over holding the switches of both modes. It follows
// the application's preferences and the monitor's power state by itself.
class PerformanceIndicator : public HoverButton {
public:
    PerformanceIndicator(WindowContext& store, ResourceMonitor& monitor, UserDefaults* defaults = nullptr);
    ~PerformanceIndicator() override;

    // Reads the preferences and the monitor again (also done on their changes).
    void update();
    const PerformanceIndicatorState& state() const { return state_; }
    bool presented() const { return presentation_.presented(); }
    bool updatePending() const { return update_.pending(); }
    Gtk::Popover& popover() { return popover_; }
    Gtk::Switch& gameModeSwitch() { return gameSwitch_; }
    Gtk::Switch& powerSaverSwitch() { return saverSwitch_; }
    // The divider, the power-saver switch and its detail.
    Gtk::Widget& powerSaverPart() { return saverPart_; }
    const Gtk::Label& powerSaverDetail() const { return saverDetail_; }

private:
    Gtk::Box& switchRow(MirlIcon icon, const char* title, Gtk::Switch& toggle, UserDefaults* defaults);
    void bind(Gtk::Switch& toggle, std::optional<bool> BrowserPreferences::*field);
    void showPresentation();

    WindowContext& store_;
    ResourceMonitor& monitor_;
    PerformanceIndicatorState state_;
    PerformanceIndicatorPresentation presentation_;
    Gtk::Box face_;
    TarnveldIcon gameIcon_, saverIcon_;
    Gtk::Popover popover_;
    Gtk::Box controls_;
    Gtk::Switch gameSwitch_, saverSwitch_;
    Gtk::Label gameNote_;
    Gtk::Box saverPart_;
    Gtk::Separator divider_;
    Gtk::Label saverDetail_;
    // Set while the view itself moves the switches, which must not write the preferences back.
    bool showing_ = false;
    // One update for a burst of changes.
    ViewUpdate update_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
