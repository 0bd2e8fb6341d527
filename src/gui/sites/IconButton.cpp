/*
 * Implements the chrome's icon buttons, the drawn "more" glyph and the loading arc, all of which
 * take their motion or icon style from the shared chrome settings. The buttons wrap an icon view
 * and forward clicks to a callback. The arc is driven by followMotion(), which works out the
 * redraw rate from the motion setting, the window's renderer, its focus and how long the arc has
 * turned, and replaces the timer when that rate changes. Map, unmap, focus and motion changes all
 * lead there, as does the timer itself.
 */
#include "gui/sites/IconButton.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <cmath>
#include <numbers>

#include "core/base/Date.h"
#include "core/base/UserDefaults.h"
#include "core/sites/ChromeControls.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/ui/KeyWindow.h"
#include "gui/ui/WindowRedraws.h"

namespace mirl {

namespace {

void showButtonMotion(Gtk::Widget& button) {
    if (ChromeSettings::shared().reduceMotion())
        button.add_css_class("reduce-motion");
    else
        button.remove_css_class("reduce-motion");
}

}  // namespace

void applyMirlButtonStyle(Gtk::Widget& button) {
    installIconStyles();
    button.add_css_class("mirl-button");
    showButtonMotion(button);
    // The shared settings outlive the buttons; track_obj drops the connection when the button is
    // destroyed, so the captured reference is not used after that.
    ChromeSettings::shared().motionChanged().connect(
        sigc::track_obj([&button] { showButtonMotion(button); }, button));
}

IconButton::IconButton(MirlIcon icon, const std::string& label, double size, std::function<void()> action,
                       UserDefaults* defaults)
    : icon_(icon, size, 220, false, defaults) {
    set_child(icon_);
    set_has_frame(false);
    add_css_class("mirl-icon-button");
    applyMirlButtonStyle(*this);
    set_size_request(26, 26);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    icon_.set_halign(Gtk::Align::CENTER);
    icon_.set_valign(Gtk::Align::CENTER);
    setLabel(label);
    signal_clicked().connect([action = std::move(action)] {
        if (action) action();
    });
}

void IconButton::setLabel(const std::string& label) {
    // An empty label is let through even when it equals label_, which starts out empty: the
    // constructor's first call must still set the tooltip and the accessible label.
    if (label == label_ && !label.empty()) return;
    label_ = label;
    set_tooltip_text(label);
    setAccessibleLabel(*this, label);
}

AddressSecurityButton::AddressSecurityButton(MirlIcon icon, std::function<void()> action,
                                             UserDefaults* defaults)
    : icon_(icon, 12, 220, false, defaults) {
    installIconStyles();
    face_.add_css_class("face");
    face_.set_size_request(20, 18);
    icon_.set_hexpand(true);
    icon_.set_halign(Gtk::Align::CENTER);
    icon_.set_valign(Gtk::Align::CENTER);
    face_.append(icon_);
    set_child(face_);
    set_has_frame(false);
    add_css_class("mirl-address-security-button");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_tooltip_text("website settings");
    setAccessibleLabel(*this, "website settings");
    signal_clicked().connect([action = std::move(action)] {
        if (action) action();
    });
}

ChromeMoreIcon::ChromeMoreIcon(const Gdk::RGBA& color, UserDefaults* defaults)
    : color_(color), defaults_(defaults) {
    prepareIconView(*this, defaults_);
}

void ChromeMoreIcon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
    // The glyph asks for 16 points in both directions whatever space is offered, and -1 reports
    // that it has no baseline.
    minimum = natural = 16;
    minimumBaseline = naturalBaseline = -1;
}

void ChromeMoreIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    UserDefaults* defaults = iconStyleDefaults(defaults_);
    if (defaults && prefersSystemSymbols(*defaults)) {
        // The set's ellipsis at 16 points, tinted by the colour.
        auto theme = Gtk::IconTheme::get_for_display(get_display());
        auto paintable =
            theme->lookup_icon(std::string(symbolicIconName(MirlIcon::more)), 14, get_scale_factor(),
                               get_direction(), Gtk::IconLookupFlags::FORCE_SYMBOLIC);
        if (!paintable) return;
        // A symbolic icon takes four colours: foreground, error, warning and success. Giving the
        // same one for each tints the whole glyph evenly.
        GdkRGBA colors[4] = {*color_.gobj(), *color_.gobj(), *color_.gobj(), *color_.gobj()};
        // Centres the 14-point picture: in a widget 16 points wide the offset is (16 - 14) / 2 =
        // 1.
        graphene_point_t offset = GRAPHENE_POINT_INIT((get_width() - 14) / 2.0f, (get_height() - 14) / 2.0f);
        gtk_snapshot_save(snapshot->gobj());
        gtk_snapshot_translate(snapshot->gobj(), &offset);
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable->gobj()),
                                                 GDK_SNAPSHOT(snapshot->gobj()), 14, 14, colors, 4);
        gtk_snapshot_restore(snapshot->gobj());
        return;
    }
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    cairo_translate(cr, (get_width() - 16) / 2.0, (get_height() - 16) / 2.0);
    cairo_set_source_rgba(cr, color_.get_red(), color_.get_green(), color_.get_blue(), color_.get_alpha());
    // Three dots of 3 points, their lower-left corners at (2, 6.5), (6.5, 6.5) and (11, 6.5) in a
    // 16-point square whose y points up.
    for (double x : {2.0, 6.5, 11.0}) {
        // Starts each dot as its own subpath; otherwise cairo would join it to the previous one
        // with a line.
        cairo_new_sub_path(cr);
        // Cairo's y points down, so the corner at 6.5 is flipped: the centre is at 16 - 6.5 - 1.5
        // = 8, the middle of the square. The centres across are 3.5, 8 and 12.5.
        cairo_arc(cr, x + 1.5, 16 - 6.5 - 1.5, 1.5, 0, 2 * std::numbers::pi);
    }
    cairo_fill(cr);
    // The context returned by gtk_snapshot_append_cairo belongs to the caller and has to be
    // released once drawing is done.
    cairo_destroy(cr);
}

ChromeLoadingIndicator::ChromeLoadingIndicator() {
    set_content_width(11);
    set_content_height(11);
    setAccessibleLabel(*this, "loading");
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        Gdk::RGBA color = get_style_context()->get_color();
        // The angle comes from the clock, not from a count of redraws, so a lower redraw rate
        // makes the turning coarser but not slower.
        double angle =
            loadingIndicatorAngle(Date::fromSystemTime(std::chrono::system_clock::now()), !animating());
        // Leaves half of the 1.4 line width inside the edge: at 11 points the radius is 5.5 - 0.7
        // = 4.8, and the stroke reaches exactly 5.5.
        double radius = std::min(width, height) / 2.0 - 0.7;
        cr->translate(width / 2.0, height / 2.0);
        cr->rotate(angle * std::numbers::pi / 180);
        cr->set_line_width(1.4);
        cr->set_line_cap(Cairo::Context::LineCap::ROUND);
        cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha() * 0.8);
        // The arc covers 0.78 - 0.06 = 0.72 of a turn, about 259 degrees, and leaves the rest
        // open.
        cr->arc(0, 0, radius, 0.06 * 2 * std::numbers::pi, 0.78 * 2 * std::numbers::pi);
        cr->stroke();
    });
    // Only an arc on screen turns: a hidden one (every row that is not loading has one) would
    // keep the program awake.
    signal_map().connect([this] {
        followWindow();
        followMotion();
    });
    // followWindow() comes first here as on mapping, because followMotion() reads the windowIsKey_
    // it sets. Once unmapped, the watch is dropped and the timer stops.
    signal_unmap().connect([this] {
        followWindow();
        followMotion();
    });
    followMotion();
    ChromeSettings::shared().motionChanged().connect(sigc::track_obj([this] { followMotion(); }, *this));
}

ChromeLoadingIndicator::~ChromeLoadingIndicator() {
    // The timer and the window watch hold plain lambdas with this, so they have to be cut by hand.
    timer_.disconnect();
    for (auto& connection : windowWatch_) connection.disconnect();
}

void ChromeLoadingIndicator::followWindow() {
    for (auto& connection : windowWatch_) connection.disconnect();
    windowWatch_.clear();
    // Without a window to watch, the arc counts as focused, so a stale unfocused state cannot
    // lower the rate at its next showing.
    windowIsKey_ = true;
    auto* window = get_mapped() ? dynamic_cast<Gtk::Window*>(get_root()) : nullptr;
    if (!window) return;
    windowIsKey_ = isKeyWindow(*window);
    windowWatch_ = watchKeyWindow(*window, [this](bool key) {
        windowIsKey_ = key;
        followMotion();
    });
}

std::int64_t ChromeLoadingIndicator::redrawRate() const {
    return loadingIndicatorDrawRate(widgetWindowRedraws(const_cast<GtkWidget*>(GTK_WIDGET(gobj()))), true, 0);
}

void ChromeLoadingIndicator::followMotion() {
    reduceMotion_ = ChromeSettings::shared().reduceMotion();
    // The renderer is known once the arc is on screen in a window.
    if (get_mapped()) redraws_ = widgetWindowRedraws(GTK_WIDGET(gobj()));
    // Must follow the two updates above, since animating() reads both reduceMotion_ and redraws_.
    const bool turns = animating() && get_mapped();
    // Zero marks an arc that is not turning. The start time survives repeated calls while it
    // turns, so the elapsed time keeps growing; any stop clears it, and the next start counts from
    // zero.
    if (!turns) turningSince_ = 0;
    if (turns && !turningSince_) turningSince_ = g_get_monotonic_time();
    const std::int64_t rate =
        turns ? loadingIndicatorDrawRate(redraws_, windowIsKey_,
                                         static_cast<double>(g_get_monotonic_time() - turningSince_) / 1e6)
              : 0;
    // The timer is replaced only for a different rate, so the repeated checks from the ticks do
    // not keep restarting it. A rate of 0 leaves it disconnected and also keeps the division below
    // from dividing by zero; a rate of 20, for example, would give 50 ms.
    if (rate != timerRate_) {
        timer_.disconnect();
        timerRate_ = rate;
        if (rate > 0)
            timer_ = Glib::signal_timeout().connect(
                [this] {
                    // The check that follows waits for idle because followMotion() may disconnect
                    // this very timer while its handler is still running. At or below the
                    // background rate the ticks stop checking, and only map, focus or motion
                    // changes do.
                    queue_draw();
                    // The rate drops once the page has kept loading a while.
                    if (timerRate_ > loadingIndicatorBackgroundRate)
                        Glib::signal_idle().connect_once(sigc::track_obj([this] { followMotion(); }, *this));
                    return true;
                },
                static_cast<unsigned>(1000 / rate));
    }
    // Redraws even when the timer has just stopped, so that the arc is shown in its resting
    // position.
    queue_draw();
}

}  // namespace mirl
