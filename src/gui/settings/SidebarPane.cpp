/*
 * Builds the settings pane for the sidebar's weather: two switches kept in the selected profile's
 * personalization, and a group of preferences shared by all profiles. The profile switches go
 * through editPersonalization, which changes the record and schedules a save. The shared controls
 * edit the preferences they are handed and leave the weather service to afterStore, which waits
 * until the edit is stored. The city is typed freely and written when applied, with followCity
 * deciding when that is possible.
 */
#include "core/app/BrowserApplication.h"
#include "core/base/Text.h"
#include "core/model/Personalization.h"
#include "core/settings/SettingsRoot.h"
#include "core/weather/WeatherLocationMonitor.h"
#include "core/windows/WindowContext.h"
#include "gui/settings/SettingsPane.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

// The sidebar's weather of the current profile, and where the weather comes from.
class SidebarPane : public SettingsPane {
public:
    SidebarPane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& sidebar = group("sidebar · this profile");
        auto* weather = Gtk::make_managed<SettingsSwitchRow>("show weather in sidebar", [this](bool on) {
            editPersonalization([on](auto& p) { p.sidebarWeather = on; });
        });
        sidebar.add(*weather, "sidebar-weather");
        auto* compact = Gtk::make_managed<SettingsSwitchRow>("compact weather widget", [this](bool on) {
            editPersonalization([on](auto& p) { p.compactSidebarWeather = on; });
        });
        sidebar.add(*compact);
        onRefresh([this, weather, compact] {
            // A profile without personalization, or without a choice in it, shows the weather
            // switch on and the compact switch off.
            const auto& personalization = this->window().selectedProfileRecord().personalization;
            weather->show(
                personalization && personalization->sidebarWeather ? *personalization->sidebarWeather : true);
            compact->show(personalization && personalization->compactSidebarWeather.value_or(false));
        });

        auto& forecast = group("weather · all profiles");
        addSwitch(
            forecast, "use current location", "weather-current-location",
            [](const auto& p) { return p.effectiveWeatherUsesCurrentLocation(); },
            [this](auto& p, bool on) {
                p.weatherUsesCurrentLocation = on;
                // Once the switch is stored: switching on may ask for access, off stops following.
                afterStore([this, on](BrowserApplication& application) {
                    application.weatherLocation().setEnabled(on, on);
                    // Refreshed in both directions, since the switch changes which place the
                    // forecast is for.
                    application.refreshWeather();
                });
            });
        auto* city = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        cityField_.set_placeholder_text("city");
        cityField_.set_hexpand(true);
        setHelpText(cityField_, "city");
        // Filled before the changed signal is connected and not again on refresh, so a refresh
        // leaves a half-typed city alone.
        cityField_.set_text(window.preferences().weatherCity);
        apply_.set_label("apply");
        setHelpText(apply_, "apply");
        city->append(cityField_);
        city->append(apply_);
        forecast.add(*city, "weather");
        apply_.signal_clicked().connect([this] { applyCity(); });
        cityField_.signal_activate().connect([this] { applyCity(); });
        cityField_.signal_changed().connect([this] { followCity(); });
        onRefresh([this] { followCity(); });
        addPicker(
            forecast, "temperature", "", {{"f", "Fahrenheit · °F"}, {"c", "Celsius · °C"}},
            [](const auto& p) { return std::string(p.fahrenheit ? "f" : "c"); },
            [this](auto& p, const std::string& value) {
                // Any value but "f" counts as Celsius.
                p.fahrenheit = value == "f";
                afterStore([](BrowserApplication& application) { application.refreshWeather(); });
            });
        addPicker(
            forecast, "provider", "", {{"automatic", "automatic"}, {"open-meteo", "Open-Meteo"}},
            [](const auto& p) { return p.effectiveWeatherProvider(); },
            [this](auto& p, const std::string& value) {
                p.weatherProvider = value;
                afterStore([](BrowserApplication& application) { application.refreshWeather(); });
            });
        forecast.addCaption(
            "automatic uses Open-Meteo. forecasts refresh at most every 15 minutes. current location is "
            "optional; "
            "significant moves can refresh immediately up to three times per day.");
    }

private:
    // Creates the personalization on the first edit, so `change` can rely on one being there. The
    // profile is looked up at the time of the edit, so the switches act on the one the window
    // shows then.
    void editPersonalization(const std::function<void(Personalization&)>& change) {
        window().updateProfile(window().selectedProfileID.get(), [&](Profile& profile) {
            if (!profile.personalization) profile.personalization.emplace();
            change(*profile.personalization);
        });
        window().scheduleSave();
    }
    // Runs on each keystroke and each refresh. With "Paris" stored, typing " Paris " trims to the
    // same text and leaves the button off, while "Rome" turns it on; following the current
    // location turns off both field and button.
    void followCity() {
        const auto preferences = window().preferences();
        const bool located = preferences.effectiveWeatherUsesCurrentLocation();
        cityField_.set_sensitive(!located);
        const std::string typed(trimmedWhitespaceAndNewlines(std::string(cityField_.get_text())));
        apply_.set_sensitive(!located && typed != preferences.weatherCity);
    }
    void applyCity() {
        // Enter in the field comes here too, so the button's state decides for both: an unchanged
        // city is neither written nor fetched again.
        if (!apply_.get_sensitive()) return;
        const std::string typed(trimmedWhitespaceAndNewlines(std::string(cityField_.get_text())));
        // This write is made here and not inside a control's edit, so the refresh can follow it
        // directly, without afterStore.
        writePreference(window(), [&](BrowserPreferences& p) { p.weatherCity = typed; });
        if (auto* application = dynamic_cast<BrowserApplication*>(&window().application))
            application->refreshWeather();
    }
    // Runs `work` with the application once the preference being written is stored.
    void afterStore(std::function<void(BrowserApplication&)> work) {
        // Tracking the pane drops the waiting call if the pane is destroyed before the next frame;
        // otherwise the callback would use a dead `this`.
        beforeNextFrame(sigc::track_obj(
            [this, work] {
                // Another kind of application gives null here, and the work is skipped.
                if (auto* application = dynamic_cast<BrowserApplication*>(&window().application))
                    work(*application);
            },
            *this));
    }

    Gtk::Entry cityField_;
    Gtk::Button apply_;
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeSidebarPane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<SidebarPane>(window, root);
}

}  // namespace mirl
