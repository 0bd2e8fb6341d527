/*
 * Builds the weather button of the sidebar and keeps its texts, icon and layout in step with the
 * weather, the preferences and the selected profile. The constructor wires the signals and then
 * calls update() once, so the chip is filled before any change arrives. Later changes go through
 * viewUpdate_, which leads back to update(). There the current values are gathered into one input,
 * weatherChipLook() turns them into a look, and the widgets are set from it. Mapping and unmapping
 * tell refresh_ whether the chip is on screen.
 */
#include "gui/sidebar/WeatherChip.h"

#include "core/app/BrowserApplication.h"
#include "core/weather/WeatherRefresh.h"
#include "core/weather/WeatherService.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

WeatherChip::WeatherChip(WindowContext& window, BrowserApplication& application, UserDefaults* defaults)
    : window_(window),
      application_(application),
      row_(Gtk::Orientation::HORIZONTAL, 8),
      texts_(Gtk::Orientation::VERTICAL, 2) {
    add_css_class("mirl-weather-chip");
    setAccessibleLabel(*this, "weather");
    set_tooltip_text("weather");
    icon_ = Gtk::make_managed<TarnveldIcon>(MirlIcon::sun, 22, std::nullopt, false, defaults);
    icon_->set_valign(Gtk::Align::CENTER);
    for (auto* label : {&title_, &subtitle_}) {
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
    }
    title_.add_css_class("mirl-weather-chip-title");
    subtitle_.add_css_class("mirl-weather-chip-subtitle");
    temperature_.add_css_class("mirl-weather-chip-temperature");
    texts_.append(title_);
    texts_.append(subtitle_);
    // The expanding text column takes the spare width, which pushes the temperature to the row's
    // far end.
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    row_.append(*icon_);
    row_.append(texts_);
    row_.append(temperature_);
    set_child(row_);

    // Without a coordinator a click does nothing.
    signal_clicked().connect([this] {
        if (auto* coordinator = window_.application.coordinator)
            coordinator->showSettings(window_.state(), weatherChipSettingsPane);
    });
    auto& environment = application_.environment();
    // Both callbacks go through application_ when they are called, so the task ID comes from the
    // preferences of that moment, not from those at construction.
    refresh_ = std::make_unique<WeatherRefresh>(
        environment.mainQueue, environment.desktop,
        [this] { return weatherRefreshTaskID(application_.preferences()); },
        [this] { application_.refreshWeather(); });
    signal_map().connect([this] { refresh_->appear(); });
    signal_unmap().connect([this] { refresh_->disappear(); });
    // What the chip shows of the weather, the weather preferences and the profile's look.
    auto schedule = [this] { viewUpdate_.schedule(); };
    // The handlers capture this in a plain lambda, which sigc does not track, so the connections
    // are kept for the destructor to cut.
    auto& weather = application_.weather();
    for (auto* shown : {&weather.icon.changed(), &weather.temperature.changed(), &weather.city.changed(),
                        &weather.condition.changed(), &weather.error.changed(), &weather.loading.changed(),
                        &application_.preferencesChanged(), &application_.profiles.changed(),
                        &window_.selectedProfileID.changed()})
        observers_.push_back(shown->connect(schedule));
    update();
}

WeatherChip::~WeatherChip() {
    // The signals belong to the application and the window, and a change after the chip is gone
    // would otherwise call into a destroyed object.
    for (auto& observer : observers_) observer.disconnect();
}

void WeatherChip::update() {
    // A direct call reads everything now, so an update still waiting would only repeat the work.
    viewUpdate_.cancel();
    const auto& preferences = application_.preferences();
    const auto& weather = application_.weather();
    WeatherChipInput input;
    input.usesCurrentLocation = preferences.effectiveWeatherUsesCurrentLocation();
    input.weatherCity = preferences.weatherCity;
    input.personalization = window_.selectedProfileRecord().personalization;
    input.icon = weather.icon.get();
    input.temperature = weather.temperature.get();
    input.city = weather.city.get();
    input.condition = weather.condition.get();
    input.error = weather.error.get();
    input.loading = weather.loading.get();
    auto look = weatherChipLook(input);
    if (look.compact)
        add_css_class("compact");
    else
        remove_css_class("compact");
    if (icon_->icon() != input.icon) icon_->setIcon(input.icon);
    // The icon's size is fixed at creation: a new look gets a new icon.
    if (look.iconSize != look_.iconSize) {
        auto* icon = Gtk::make_managed<TarnveldIcon>(input.icon, look.iconSize);
        icon->set_valign(Gtk::Align::CENTER);
        // The new icon goes in right after the old one before that is removed, which keeps it
        // ahead of the texts. Removing the managed old icon lets it be destroyed, so icon_ must be
        // repointed at once.
        row_.insert_child_after(*icon, *icon_);
        row_.remove(*icon_);
        icon_ = icon;
    }
    title_.set_text(look.title);
    // An absent subtitle or temperature only hides its label; the old text stays in it until there
    // is a new one.
    subtitle_.set_visible(look.subtitle.has_value());
    if (look.subtitle) subtitle_.set_text(*look.subtitle);
    temperature_.set_visible(look.temperature.has_value());
    if (look.temperature) temperature_.set_text(*look.temperature);
    row_.set_margin(look.padding);
    // Hiding the chip also unmaps it, which reaches refresh_ through the unmap handler. The
    // observers stay connected, so a later change can show it again.
    set_visible(look.visible);
    look_ = look;
    if (refresh_) refresh_->update();
}

void WeatherChip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The background is painted first so that the button's own content lies on top of it.
    fillRoundedRow(*this, snapshot, sidebarIsDark(*this), 0.025);
    Gtk::Button::snapshot_vfunc(snapshot);
}

}  // namespace mirl
