#pragma once

#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

namespace mirl {

// A widget around one child of its own that it sizes as the child asks and draws as it is; a
// subclass decides where the child lies.
class SingleChildWidget : public Gtk::Widget {
protected:
    explicit SingleChildWidget(Gtk::Widget& child) : child_(child) { child_.set_parent(*this); }
    ~SingleChildWidget() override { child_.unparent(); }

    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return child_.get_request_mode(); }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { snapshot_child(child_, snapshot); }

    Gtk::Widget& child_;
};

}  // namespace mirl
