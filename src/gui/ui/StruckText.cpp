#include "gui/ui/StruckText.h"

#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace mirl {

std::optional<Gdk::Rectangle> strikeLine(const Glib::RefPtr<Pango::Layout>& layout) {
    Pango::Rectangle ink, logical;
    layout->get_pixel_extents(ink, logical);
    if (logical.get_width() <= 0 || layout->get_text().empty()) return std::nullopt;
    auto context = layout->get_context();
    const PangoFontDescription* own = pango_layout_get_font_description(layout->gobj());
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context->gobj(), own ? own : pango_context_get_font_description(context->gobj()), nullptr);
    const double position = pango_font_metrics_get_strikethrough_position(metrics) / double(PANGO_SCALE);
    const double thickness = pango_font_metrics_get_strikethrough_thickness(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    const double baseline = layout->get_baseline() / double(PANGO_SCALE);
    const int height = std::max(1, static_cast<int>(std::lround(thickness)));
    // The metrics give the line's top, measured up from the baseline.
    const int top = static_cast<int>(std::lround(baseline - position));
    return Gdk::Rectangle(logical.get_x(), top, logical.get_width(), height);
}

void StruckLabel::setStruck(bool struck) {
    if (struck == struck_) return;
    struck_ = struck;
    queue_draw();
}

void StruckLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Label::snapshot_vfunc(snapshot);
    if (!struck_) return;
    const auto line = strikeLine(get_layout());
    if (!line) return;
    int x = 0, y = 0;
    get_layout_offsets(x, y);
    const Gdk::Rectangle placed(x + line->get_x(), y + line->get_y(), line->get_width(), line->get_height());
    snapshot->append_color(get_style_context()->get_color(), placed);
}

}  // namespace mirl
