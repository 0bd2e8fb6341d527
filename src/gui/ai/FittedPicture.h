#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "core/base/Bytes.h"

namespace mirl {

// The picture of stored image data (a screenshot's or an attachment's JPEG); none when the data
// is no picture.
Glib::RefPtr<Gdk::Texture> decodedTexture(const Bytes& data);

// A picture as wide as it is offered, keeping its shape, never taller than its cap nor larger
// than it is; drawn from the start edge.
class FittedPicture : public Gtk::Widget {
public:
    FittedPicture(Glib::RefPtr<Gdk::Texture> texture, double maximumHeight);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Glib::RefPtr<Gdk::Texture> texture_;
    double maximumHeight_;
};

}  // namespace mirl
