/*
 * Builds the weather card's content out of labels, icons and boxes, and throws the whole of it
 * away for a new one at each update instead of changing it in place. The weather service's
 * signals, a change of preferences and a new size only schedule viewUpdate_; update() then asks
 * weatherWidgetLayout() which parts fit and calls the build functions for them. Those read size_,
 * layout_ and the weather's current values, so the layout has to be computed before they run. The
 * finished tree hangs under root_, which the card parents, allocates, draws and unparents by hand.
 */
#include "gui/start/StartWeatherWidget.h"

#include <gio/gio.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <cstdio>

#include "core/app/BrowserApplication.h"
#include "core/weather/WeatherRefresh.h"
#include "core/weather/WeatherService.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartText.h"
#include "gui/ui/FocusRelease.h"

namespace mirl {

namespace {

// A label of one line at `size` points; `weight` a Pango weight name.
Gtk::Label* textLabel(const std::string& text, double size, const char* weight = "normal", bool = false) {
    // Managed, so the container it is appended to owns it: a caller has to append the label it
    // gets. The last parameter has no name and changes nothing.
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_markup(startMarkup(text, size, weight));
    label->set_xalign(0);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    return label;
}

std::string degrees(std::int64_t value) { return std::to_string(value) + "°"; }

}  // namespace

// ---- WeatherTemperatureTrend ----

WeatherTemperatureTrend::WeatherTemperatureTrend(std::vector<WeatherHour> hours) : hours_(std::move(hours)) {
    // Counts hours_ and not the parameter, which has already been moved from at this point.
    setAccessibleLabel(*this, weatherTrendAccessibleLabel(hours_.size()));
}

void WeatherTemperatureTrend::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                            int& minimumBaseline, int& naturalBaseline) const {
    // Asks for no room of its own in either direction; its height comes from the size request
    // buildTrend() sets. A baseline of -1 means there is none.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void WeatherTemperatureTrend::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto points = weatherTrendPoints(hours_, get_width(), get_height());
    // Without points there is no line, and front() below needs at least one.
    if (points.empty()) return;
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    // The line takes the text colour that the style gives, so it follows the theme, but with a
    // fixed opacity of 0.28.
    auto color = get_style_context()->get_color();
    cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), 0.28);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The path starts at the first point and the loop adds a line to each later one. With a single
    // point no line is added, and a path of one move strokes nothing.
    cairo_move_to(cr, points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
    // The snapshot hands over a cairo context that the caller owns; destroying it ends the
    // drawing.
    cairo_destroy(cr);
}

// ---- StartWeatherWidget ----

StartWeatherWidget::StartWeatherWidget(WindowContext& store, WeatherService& weather, bool privateMode)
    : store_(store),
      application_(dynamic_cast<BrowserApplication*>(&store.application)),
      weather_(weather),
      privateMode_(privateMode) {
    installStyleSheet("css/start-widgets.css");
    add_css_class("mirl-start-weather");
    if (privateMode_) add_css_class("private");
    setAccessibleLabel(*this, "weather");
    // The cast gives null when the window's application is no BrowserApplication. Then refresh_
    // stays null too, and the card only shows what the service publishes.
    if (application_) {
        auto& environment = application_->environment();
        // Both callbacks use application_ without a test, which holds because this object is made
        // only in this branch.
        refresh_ = std::make_unique<WeatherRefresh>(
            environment.mainQueue, environment.desktop,
            [this] { return weatherRefreshTaskID(application_->preferences()); },
            [this] { application_->refreshWeather(); });
        // Map and unmap tell when the card comes on screen and leaves it, so the refresher works
        // only for a card that can be seen.
        signal_map().connect([this] { refresh_->appear(); });
        signal_unmap().connect([this] { refresh_->disappear(); });
    }
    // The card shows the weather (all but when it was fetched and the source's marks) and the
    // place the preferences give.
    for (auto* shown : {&weather_.temperature.changed(), &weather_.hours.changed(), &weather_.city.changed(),
                        &weather_.condition.changed(), &weather_.icon.changed(), &weather_.error.changed(),
                        &weather_.loading.changed(), &weather_.attribution.changed(),
                        &weather_.attributionURL.changed()})
        observers_.push_back(shown->connect([this] { viewUpdate_.schedule(); }));
    observers_.push_back(store_.application.preferencesChanged().connect([this] { viewUpdate_.schedule(); }));
    // The first content is built at once, before the card has been given a size; the first
    // allocation that differs from size_ schedules another build.
    update();
}

StartWeatherWidget::~StartWeatherWidget() {
    // The callbacks hold this card, while the signals belong to the service and the application,
    // which can outlive it.
    for (auto& observer : observers_) observer.disconnect();
    // The content was attached with set_parent() and sits in no container, so the card has to
    // detach it before it goes.
    if (root_) root_->unparent();
}

Gtk::SizeRequestMode StartWeatherWidget::get_request_mode_vfunc() const {
    // Width and height don't depend on each other, in keeping with measure_vfunc(), which ignores
    // the size it is asked for.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void StartWeatherWidget::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
    // The card gives the room; the content fits itself into it.
    minimum = 0;
    natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void StartWeatherWidget::size_allocate_vfunc(int width, int height, int baseline) {
    WeatherWidgetSize size{static_cast<double>(width), static_cast<double>(height)};
    // Only a real change schedules an update. update() ends by queueing an allocation, which comes
    // back here, so without this test the card would rebuild itself without end.
    if (size.width != size_.width || size.height != size_.height) {
        // The rebuild is put off because update() replaces the child, which must not happen in the
        // middle of its allocation.
        size_ = size;
        viewUpdate_.schedule();
    }
    // The present content gets the new room at once, although it was built for the former size,
    // and fills the card until the update has run.
    if (root_) root_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void StartWeatherWidget::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The content is laid out for the size it was built at; a larger text never spills out.
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    // Each push needs its pop, also when there is no content to draw between them.
    gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    if (root_) snapshot_child(*root_, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

void StartWeatherWidget::update() {
    // This run reads the latest values, so an update still waiting would only do the same work
    // again.
    viewUpdate_.cancel();
    // A change of preferences comes through here as well, and the refresher's task ID is computed
    // from them.
    if (refresh_) refresh_->update();
    // Has to come before the build functions, which take their sizes, spacings and hour count from
    // layout_.
    layout_ = weatherWidgetLayout(size_, weather_.hours.get(), weather_.temperature->has_value());
    // The old content gives up the focus while it is still part of the window, and is detached
    // before the assignment below destroys it.
    if (root_) {
        releaseFocusWithin(*root_);
        root_->unparent();
    }
    root_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(layout_.spacing));
    root_->set_valign(Gtk::Align::FILL);
    root_->set_halign(Gtk::Align::FILL);
    if (layout_.empty) {
        root_->append(*buildEmpty());
    } else if (layout_.wideRow) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
        auto* current = buildCurrent();
        // The current weather gets at least 36% of the width, which is 180 for a card 500 wide;
        // the hours expand into the rest.
        current->set_size_request(static_cast<int>(0.36 * size_.width), -1);
        row->append(*current);
        auto* hours = buildHours(layout_.hourCount, false, layout_.precipitationRow, 0);
        hours->set_hexpand(true);
        row->append(*hours);
        row->set_vexpand(true);
        row->set_valign(Gtk::Align::CENTER);
        root_->append(*row);
    } else {
        // Stacked form: current weather, then trend, then hours, the last two only if the layout
        // chose them.
        root_->append(*buildCurrent());
        if (layout_.showsTrend) root_->append(*buildTrend());
        if (layout_.hours != WeatherHoursForm::none)
            root_->append(*buildHours(layout_.hourCount, layout_.hours == WeatherHoursForm::list,
                                      layout_.precipitationRow,
                                      layout_.hours == WeatherHoursForm::list ? 4 : 6));
        // An empty box takes the height that is left, which keeps the rows at the top and the
        // attribution at the bottom.
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_vexpand(true);
        root_->append(*spacer);
    }
    // Tests whether there is a temperature, not what it is: 0° still gets its attribution.
    if (weather_.temperature.get()) root_->append(*buildAttribution());
    root_->set_parent(*this);
    // The new content has no allocation yet. size_allocate_vfunc() gives it one, and since the
    // size is unchanged it schedules nothing.
    queue_allocate();
}

Gtk::Widget* StartWeatherWidget::buildEmpty() {
    bool small = size_.smallContent();
    bool loading = weather_.loading.get();
    const auto& preferences = store_.application.preferences();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, small ? 5 : 10);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::partlyCloudy, small ? 20 : 30);
    icon->add_css_class("tertiary");
    top->append(*icon);
    if (loading) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        top->append(*spinner);
    }
    column->append(*top);
    auto* message = textLabel(weatherEmptyMessage(loading, weather_.error.get()), small ? 10 : 12);
    // textLabel() makes labels of one line, so that is undone for wrapping. Its ellipsis stays and
    // cuts the text off after two lines on a small card, three on others.
    message->set_single_line_mode(false);
    message->set_wrap(true);
    message->set_lines(small ? 2 : 3);
    message->add_css_class("secondary");
    // New, so not yet shown: the display isn't asked where the pointer is.
    setTooltipBeforeShown(*message, weather_.error->value_or("weather"));
    column->append(*message);
    if (offersChooseLocation(preferences.effectiveWeatherUsesCurrentLocation(), preferences.weatherCity,
                             loading)) {
        auto* choose = Gtk::make_managed<Gtk::Button>();
        choose->set_child(*textLabel("choose location…", small ? 10 : 12));
        choose->add_css_class("mirl-choose-location");
        choose->set_halign(Gtk::Align::START);
        setAccessibleLabel(*choose, "choose location…");
        choose->signal_clicked().connect([this] {
            // Looked up at the click and not when the button is built; without a coordinator the
            // click does nothing.
            if (auto* coordinator = store_.application.coordinator)
                coordinator->showSettings(store_.state(), "sidebar");
        });
        column->append(*choose);
    }
    column->set_vexpand(true);
    return column;
}

Gtk::Widget* StartWeatherWidget::buildCurrent() {
    bool small = size_.smallContent();
    const auto& preferences = store_.application.preferences();
    auto* block =
        Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(layout_.currentSpacing));
    if (layout_.showsTitle) {
        auto title = weatherWidgetTitle(
            weather_.city.get(), preferences.effectiveWeatherUsesCurrentLocation(), preferences.weatherCity);
        auto* label = textLabel(title, layout_.titleSize, "medium");
        setTooltipBeforeShown(*label, title);
        block->append(*label);
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, small ? 6 : 10);
    // Needs a temperature, since it reads the optional without a test. update() passes has_value()
    // to the layout and comes here only when layout_.empty is false.
    auto* temperature =
        textLabel(degrees(*weather_.temperature.get()), layout_.temperatureSize, "light", true);
    // A shortened number would read as another temperature, so this label keeps its full width
    // where the others may end in an ellipsis.
    temperature->set_ellipsize(Pango::EllipsizeMode::NONE);
    row->append(*temperature);
    // The icon grows with the number: at a temperature size of 40 it is 20.8.
    auto* icon = Gtk::make_managed<TarnveldIcon>(weather_.icon.get(), 0.52 * layout_.temperatureSize);
    icon->add_css_class("secondary");
    icon->set_valign(Gtk::Align::CENTER);
    row->append(*icon);
    // The number and the icon don't name the condition in words, so the row carries it for screen
    // readers.
    setAccessibleLabel(*row, weather_.condition.get());
    block->append(*row);
    if (layout_.showsConditionLine) {
        // An error takes the condition's place; the icon beside the temperature stays as it is.
        auto* line = textLabel(weather_.error->value_or(weather_.condition.get()), 11);
        line->set_single_line_mode(false);
        line->set_wrap(true);
        line->set_lines(2);
        line->add_css_class("secondary");
        block->append(*line);
    }
    return block;
}

Gtk::Widget* StartWeatherWidget::buildHours(std::size_t count, bool list, bool precipitation, int topInset) {
    const auto& hours = weather_.hours.get();
    auto locale = startLocaleName();
    auto* box = Gtk::make_managed<Gtk::Box>(list ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL,
                                            list ? 8 : 4);
    // The strip's columns share the width equally, so the hours stand at even distances; the
    // list's rows keep their own heights.
    box->set_homogeneous(!list);
    box->set_margin_top(topInset);
    setAccessibleLabel(*box, "hourly forecast");
    // Stops at whichever is smaller, the layout's count or the hours there are, so a short
    // forecast gives fewer entries.
    for (std::size_t i = 0; i < count && i < hours.size(); ++i) {
        const auto& hour = hours[i];
        auto time = weatherHourText(hour.date, locale);
        if (list) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            row->set_size_request(-1, 20);
            auto* label = textLabel(time, 11);
            label->add_css_class("secondary");
            // The time takes all spare width and so pushes the icon and the temperature to the
            // right edge.
            label->set_hexpand(true);
            row->append(*label);
            if (hour.icon) {
                auto* icon = Gtk::make_managed<TarnveldIcon>(*hour.icon, 16);
                icon->add_css_class("secondary");
                row->append(*icon);
            }
            auto* temperature = textLabel(degrees(hour.temperature), 13, "medium", true);
            temperature->set_xalign(1);
            // A least width with the text set to the right keeps the icons of all rows in one
            // column, as long as the temperatures fit into 30.
            temperature->set_size_request(30, -1);
            row->append(*temperature);
            setAccessibleLabel(*row, time + ", " + degrees(hour.temperature));
            box->append(*row);
            // A list row is complete here. The rest of the loop is for the strip, the only form
            // that shows precipitation.
            continue;
        }
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
        column->set_halign(Gtk::Align::FILL);
        auto centred = [](Gtk::Label* label) {
            label->set_xalign(0.5);
            return label;
        };
        auto* label = centred(textLabel(time, 10));
        label->add_css_class("secondary");
        column->append(*label);
        if (hour.icon) {
            auto* icon = Gtk::make_managed<TarnveldIcon>(*hour.icon, 18);
            icon->add_css_class("secondary");
            icon->set_halign(Gtk::Align::CENTER);
            column->append(*icon);
        }
        column->append(*centred(textLabel(degrees(hour.temperature), 13, "medium", true)));
        // The column's parts are gathered into one text for screen readers, and the chance of rain
        // is added only if it is also drawn.
        std::string spoken = time + ", " + degrees(hour.temperature);
        if (precipitation) {
            auto* chance = centred(textLabel(precipitationText(hour.precipitationChance), 9));
            chance->add_css_class("secondary");
            column->append(*chance);
            spoken += ", " + precipitationAccessibleText(hour.precipitationChance);
        }
        setAccessibleLabel(*column, spoken);
        box->append(*column);
    }
    return box;
}

Gtk::Widget* StartWeatherWidget::buildTrend() {
    const auto& hours = weather_.hours.get();
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    section->set_margin_top(2);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = textLabel(weatherTrendHeader(hours.size()), 10);
    title->set_hexpand(true);
    auto* range = textLabel(weatherTrendRange(hours), 10, "normal", true);
    for (auto* label : {title, range}) label->add_css_class("secondary");
    header->append(*title);
    header->append(*range);
    section->append(*header);
    // The trend takes the hours by value and keeps its own copy, so new weather reaches it through
    // the next rebuild and not by itself.
    auto* trend = Gtk::make_managed<WeatherTemperatureTrend>(hours);
    // The trend measures as zero, so this request is what makes it visible. It is 18% of the
    // card's height, at most 58: 36 on a card 200 high, 58 on one 400 high, where 18% would be 72.
    trend->set_size_request(-1, static_cast<int>(std::min(0.18 * size_.height, 58.0)));
    section->append(*trend);
    return section;
}

Gtk::Widget* StartWeatherWidget::buildAttribution() {
    auto* button = Gtk::make_managed<Gtk::Button>(weather_.attribution.get());
    button->add_css_class("mirl-attribution");
    button->set_halign(Gtk::Align::START);
    setAccessibleLabel(*button, weather_.attribution.get());
    button->signal_clicked().connect([this] {
        // Read at the click, so the button opens the address the service holds at that moment. No
        // error is asked for, so a failed launch passes without a message.
        auto address = weather_.attributionURL.get();
        g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
    });
    return button;
}

}  // namespace mirl
