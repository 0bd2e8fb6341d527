/*
 * Derives a whole-pixel strike line from a layout's font metrics and paints it over the label's
 * normal drawing. Changing the struck state only moves the target of a share between 0 and 1; a
 * tick callback then queues redraws while that share moves, and each snapshot turns its current
 * value into a line width.
 */
#include "gui/ui/StruckText.h"

#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "gui/ui/MotionClock.h"

namespace mirl {

std::optional<Gdk::Rectangle> strikeLine(const Glib::RefPtr<Pango::Layout>& layout) {
    Pango::Rectangle ink, logical;
    layout->get_pixel_extents(ink, logical);
    if (logical.get_width() <= 0 || layout->get_text().empty()) return std::nullopt;
    auto context = layout->get_context();
    // Null when the layout has no font of its own; the context's font then supplies the metrics.
    const PangoFontDescription* own = pango_layout_get_font_description(layout->gobj());
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context->gobj(), own ? own : pango_context_get_font_description(context->gobj()), nullptr);
    const double position = pango_font_metrics_get_strikethrough_position(metrics) / double(PANGO_SCALE);
    const double thickness = pango_font_metrics_get_strikethrough_thickness(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    const double baseline = layout->get_baseline() / double(PANGO_SCALE);
    // A thickness of 0.4 pixels rounds to 0 and would leave no line, so 1 is the floor.
    const int height = std::max(1, static_cast<int>(std::lround(thickness)));
    // The metrics give the line's top, measured up from the baseline.
    const int top = static_cast<int>(std::lround(baseline - position));
    return Gdk::Rectangle(logical.get_x(), top, logical.get_width(), height);
}

StruckLabel::~StruckLabel() {
    // The callback captures `this`, so it must not outlive the label.
    if (tick_) remove_tick_callback(tick_);
}

void StruckLabel::setStruck(bool struck) {
    if (struck == struck_) return;
    struck_ = struck;
    auto settings = Gtk::Settings::get_default();
    const bool animates =
        get_mapped() && (!settings || settings->property_gtk_enable_animations().get_value());
    if (animates && curve_.kind != AnimationCurve::Kind::none) {
        share_.animate(struck ? 1 : 0, curve_, motionTime(*this));
        // Turning back midway keeps the callback already running instead of adding a second one.
        if (!tick_)
            tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                queue_draw();
                if (share_.animating(motionTime(*this))) return true;
                // Returning false removes the callback. A stale id would keep the next animation
                // from adding its own and make the destructor remove one that is gone.
                tick_ = 0;
                return false;
            });
    } else {
        share_.set(struck ? 1 : 0);
    }
    queue_draw();
}

double StruckLabel::strokeShare() const { return std::clamp(share_.value(motionTime(*this)), 0.0, 1.0); }

void StruckLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Label::snapshot_vfunc(snapshot);
    const double share = strokeShare();
    if (share <= 0) return;
    const auto line = strikeLine(get_layout());
    if (!line) return;
    int x = 0, y = 0;
    get_layout_offsets(x, y);
    const int width = static_cast<int>(std::lround(line->get_width() * share));
    if (width <= 0) return;
    // The line grows from the leading edge: the right one in a right-to-left label.
    const int left = get_direction() == Gtk::TextDirection::RTL ? line->get_x() + line->get_width() - width
                                                                : line->get_x();
    // For text at x 10, 100 wide, with a share of 0.25, the line is 25 wide and starts at 10, or
    // at 85 in a right-to-left label.
    const Gdk::Rectangle placed(x + left, y + line->get_y(), width, line->get_height());
    snapshot->append_color(get_style_context()->get_color(), placed);
}

}  // namespace mirl
