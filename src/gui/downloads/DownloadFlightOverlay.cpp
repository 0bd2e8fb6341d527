/*
 * Flies file type icons from a click to the tray button and calls a flight's landed callback when
 * it ends. fly() either adds a flight or, where none can be shown, reports the landing at once. A
 * frame clock callback runs while flights_ holds anything: tick() takes out the flights whose time
 * is up and asks for a redraw, and snapshot_vfunc() works out each position from the clock, so no
 * motion state is stored. The constructor registers the overlay as the surface of the window's
 * download feedback, and the destructor withdraws it before ending what still flies.
 */
#include "gui/downloads/DownloadFlightOverlay.h"

#include <gdkmm/texture.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/snapshot.h>

#include <gio/gio.h>

#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/profiles/ProfileTint.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowDownloads.h"
#include "platform/DesktopFiles.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

constexpr int mostFlights = 8;
constexpr float iconSize = 30;

// The desktop's icon for the type a file name suggests; generic data when it names none.
Glib::RefPtr<Gdk::Paintable> typeIcon(Gtk::Widget& widget, const std::string& name) {
    auto theme = Gtk::IconTheme::get_for_display(widget.get_display());
    // The conversion can give null for a MIME type it doesn't know; icon then stays empty and the
    // generic lookup at the end answers.
    GCharHandle type(g_content_type_from_mime_type(contentTypeForName(name).c_str()));
    auto icon = GObjectRef<GIcon>::adopt(type ? g_content_type_get_icon(type.get()) : nullptr);
    if (icon) {
        GtkIconPaintable* paintable =
            gtk_icon_theme_lookup_by_gicon(theme->gobj(), icon.get(), static_cast<int>(iconSize),
                                           widget.get_scale_factor(), GTK_TEXT_DIR_NONE, GTK_ICON_LOOKUP_FORCE_REGULAR);
        if (paintable) return Glib::wrap(GDK_PAINTABLE(paintable));
    }
    return theme->lookup_icon("text-x-generic", static_cast<int>(iconSize), widget.get_scale_factor());
}

}  // namespace

// One icon on its way: the points of its curve in overlay coordinates, its start by seconds(), and
// the callback owed at its end. Nothing here changes during the flight.
struct DownloadFlightOverlay::Flight {
    FlightPoint start, control, target;
    double began = 0;
    Glib::RefPtr<Gdk::Paintable> icon;
    RgbaColor tint;
    std::function<void()> landed;
};

DownloadFlightOverlay::DownloadFlightOverlay(WindowContext& window) : window_(window) {
    set_can_target(false);
    set_can_focus(false);
    add_css_class("mirl-download-flights");
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    window_.downloads->feedback().setSurface(this);
}

DownloadFlightOverlay::~DownloadFlightOverlay() {
    // Another surface may have been set since, so only this overlay's own registration is cleared.
    // That happens before endFlights(), whose callbacks then find no surface that is being
    // destroyed.
    if (window_.downloads->feedback().surface() == this) window_.downloads->feedback().setSurface(nullptr);
    if (tick_) remove_tick_callback(tick_);
    endFlights();
}

// Seconds on the application's monotonic clock. Only differences are used, so its origin doesn't
// matter.
double DownloadFlightOverlay::seconds() const {
    return std::chrono::duration<double>(window_.application.environment().clock.monotonic()).count();
}

// Searches the window's widgets with an explicit stack. An invisible widget cuts off its whole
// subtree, and the first visible one with the tray class ends the search: if it isn't drawable the
// answer is null.
Gtk::Widget* DownloadFlightOverlay::trayButton() const {
    auto* root = const_cast<DownloadFlightOverlay*>(this)->get_root();
    if (!root) return nullptr;
    std::vector<Gtk::Widget*> pending{dynamic_cast<Gtk::Widget*>(root)};
    while (!pending.empty()) {
        Gtk::Widget* widget = pending.back();
        pending.pop_back();
        if (!widget || !widget->get_visible()) continue;
        if (widget->has_css_class("mirl-tray-button")) return widget->is_drawable() ? widget : nullptr;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling()) pending.push_back(child);
    }
    return nullptr;
}

bool DownloadFlightOverlay::canReachTray() const { return trayButton() != nullptr; }

// With reduced motion, no reachable button, an unmapped or empty overlay, a target outside it or
// eight flights already under way, landed runs before fly() returns. Otherwise it waits for tick()
// or endFlights().
void DownloadFlightOverlay::fly(const DownloadFlight& flight, std::function<void()> landed) {
    const float width = static_cast<float>(get_width()), height = static_cast<float>(get_height());
    Gtk::Widget* button = trayButton();
    auto* root = get_root();
    graphene_point_t centre{}, target{}, click{}, start{};
    const bool placed =
        button && root && get_mapped() &&
        [&] {
            // Both points end up in overlay coordinates. A button of 40 by 30 starts with its
            // centre at (20, 15) in its own space; the click starts in the window's.
            centre = GRAPHENE_POINT_INIT(button->get_width() / 2.0f, button->get_height() / 2.0f);
            if (!gtk_widget_compute_point(button->gobj(), gobj(), &centre, &target)) return false;
            click = GRAPHENE_POINT_INIT(static_cast<float>(flight.x), static_cast<float>(flight.y));
            return gtk_widget_compute_point(GTK_WIDGET(root->gobj()), gobj(), &click, &start) != 0;
        }();
    // A target left at (0, 0) by a failed placement would count as inside, so the condition below
    // tests placed as well.
    const bool inside = target.x >= 0 && target.y >= 0 && target.x <= width && target.y <= height;
    if (window_.application.environment().desktop.reduceMotion || !placed || width <= 0 || height <= 0 || !inside ||
        flights_.size() >= static_cast<std::size_t>(mostFlights)) {
        if (landed) landed();
        return;
    }
    const FlightBounds bounds{0, 0, width, height};
    auto next = std::make_unique<Flight>();
    next->start = flightStart({start.x, start.y}, bounds);
    next->target = {target.x, target.y};
    next->control = flightControlPoint(next->start, next->target, bounds);
    next->began = seconds();
    next->icon = typeIcon(*this, flight.name);
    next->tint = tintColor(window_.profileRecord(flight.profileID));
    next->landed = std::move(landed);
    flights_.push_back(std::move(next));
    // One callback serves all flights. GTK drops it when it returns false, so tick_ is zeroed
    // first: the next fly() adds a new one. The list is tested after tick(), so a flight started
    // by a landing keeps the callback running.
    if (!tick_)
        tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            tick();
            if (!flights_.empty()) return true;
            tick_ = 0;
            return false;
        });
    queue_draw();
}

void DownloadFlightOverlay::tick() {
    const double now = seconds();
    // Landings are collected here and run after the erasing, because one that calls fly() or
    // endFlights() changes flights_.
    std::vector<std::function<void()>> landings;
    std::erase_if(flights_, [&](const std::unique_ptr<Flight>& flight) {
        if (now - flight->began < flightDuration) return false;
        landings.push_back(std::move(flight->landed));
        return true;
    });
    queue_draw();
    for (auto& landed : landings)
        if (landed) landed();
}

void DownloadFlightOverlay::endFlights() {
    // The list is emptied before the callbacks run, so a landing that starts a flight doesn't
    // alter the list being walked.
    auto ending = std::move(flights_);
    flights_.clear();
    queue_draw();
    for (auto& flight : ending)
        if (flight->landed) flight->landed();
}

void DownloadFlightOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double now = seconds();
    for (const auto& flight : flights_) {
        const auto frame = flightFrame(flight->start, flight->control, flight->target, now - flight->began);
        if (frame.opacity <= 0 || !flight->icon) continue;
        auto* s = snapshot->gobj();
        gtk_snapshot_save(s);
        // Transforms act on what is drawn after them: the icon is shifted by (-15, -15), then
        // scaled and turned about its own centre, and finally placed at the frame's position.
        graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(frame.position.x), static_cast<float>(frame.position.y));
        gtk_snapshot_translate(s, &at);
        gtk_snapshot_rotate(s, static_cast<float>(frame.rotation * 180 / M_PI));
        gtk_snapshot_scale(s, static_cast<float>(frame.scale), static_cast<float>(frame.scale));
        graphene_point_t corner = GRAPHENE_POINT_INIT(-iconSize / 2, -iconSize / 2);
        gtk_snapshot_translate(s, &corner);
        // The icon's shape in the tint: every colour becomes the tint, its alpha stays (scaled by
        // the frame's opacity).
        graphene_matrix_t matrix;
        // Only the alpha-to-alpha entry is set: alpha 0.5 at opacity 0.8 becomes 0.4. The offset
        // supplies the tint and adds 0 to alpha, so clear pixels stay clear.
        float values[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<float>(frame.opacity)};
        graphene_matrix_init_from_float(&matrix, values);
        graphene_vec4_t offset;
        graphene_vec4_init(&offset, static_cast<float>(flight->tint.red), static_cast<float>(flight->tint.green),
                           static_cast<float>(flight->tint.blue), 0);
        gtk_snapshot_push_color_matrix(s, &matrix, &offset);
        flight->icon->snapshot(snapshot, iconSize, iconSize);
        gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    }
}

}  // namespace mirl
