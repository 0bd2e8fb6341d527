#include "gui/start/SteadyText.h"

#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

SteadyText::SteadyText() { set_overflow(Gtk::Overflow::HIDDEN); }

SteadyText::~SteadyText() = default;

const Glib::RefPtr<Pango::Layout>& SteadyText::layout() const {
    if (!layout_) {
        layout_ = const_cast<SteadyText&>(*this).create_pango_layout("");
        layout_->set_markup(markup_);
    }
    return layout_;
}

SteadyText::Extent SteadyText::extent() const {
    Extent extent;
    layout()->get_pixel_size(extent.width, extent.height);
    extent.baseline = layout()->get_baseline() / PANGO_SCALE;
    return extent;
}

void SteadyText::setMarkup(const std::string& markup) {
    if (markup == markup_) return;
    markup_ = markup;
    layout()->set_markup(markup_);
    text_ = layout()->get_text();
    setAccessibleLabel(*this, text_);
    if (extent() == measured_)
        queue_draw();
    else
        queue_resize();
}

void SteadyText::setXAlign(double align) {
    xalign_ = align;
    queue_draw();
}

Gtk::SizeRequestMode SteadyText::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SteadyText::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    measured_ = extent();
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = natural = measured_.width;
    } else {
        minimum = natural = measured_.height;
        minimumBaseline = naturalBaseline = measured_.baseline;
    }
}

void SteadyText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto shown = extent();
    auto color = get_style_context()->get_color();
    // Set on the baseline GTK gives, else centred in the height.
    int baseline = get_allocated_baseline();
    double y = baseline >= 0 ? baseline - shown.baseline : (get_height() - shown.height) / 2.0;
    graphene_point_t at =
        GRAPHENE_POINT_INIT(static_cast<float>((get_width() - shown.width) * xalign_), static_cast<float>(y));
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &at);
    gtk_snapshot_append_layout(snapshot->gobj(), layout()->gobj(), color.gobj());
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace mirl
