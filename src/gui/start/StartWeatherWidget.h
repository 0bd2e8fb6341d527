#pragma once

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include <memory>
#include <vector>

#include "core/weather/WeatherWidgetLayout.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserApplication;
class WindowContext;
class WeatherRefresh;
class WeatherService;

// The line of the coming hours' temperatures.
class WeatherTemperatureTrend : public Gtk::Widget {
public:
    explicit WeatherTemperatureTrend(std::vector<WeatherHour> hours);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<WeatherHour> hours_;
};

// The start page's weather card: the place, the temperature with its icon, the condition or
// error, the coming hours as a strip or a list, a trend on large cards, and the attribution.
// Its layout follows the size it is given, every time that changes. It only shows what the
// weather publishes; while on screen it keeps the weather fresh.
class StartWeatherWidget : public Gtk::Widget {
public:
    StartWeatherWidget(WindowContext& store, WeatherService& weather, bool privateMode);
    ~StartWeatherWidget() override;

    // Rebuilds the content for the current size and weather.
    void update();
    const WeatherWidgetLayout& layout() const { return layout_; }
    // False while a change of size or weather waits to be shown.
    bool upToDate() const { return !viewUpdate_.pending(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Widget* buildEmpty();
    Gtk::Widget* buildCurrent();
    Gtk::Widget* buildHours(std::size_t count, bool list, bool precipitation, int topInset);
    Gtk::Widget* buildTrend();
    Gtk::Widget* buildAttribution();

    WindowContext& store_;
    BrowserApplication* application_;
    WeatherService& weather_;
    bool privateMode_;
    WeatherWidgetSize size_;
    WeatherWidgetLayout layout_;
    std::unique_ptr<Gtk::Box> root_;
    std::unique_ptr<WeatherRefresh> refresh_;
    ViewUpdate viewUpdate_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
