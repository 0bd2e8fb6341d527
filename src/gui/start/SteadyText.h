#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace mirl {

// One line of marked-up text that changes often at the same size, such as a clock's digits.
// A label asks its whole window to be laid out again at every change, which on X11 also asks
// the server for the screen's work area; this text is only drawn again while its size stays
// the same. Its colour is the widget's CSS colour; it is read as its text.
class SteadyText : public Gtk::Widget {
public:
    SteadyText();
    ~SteadyText() override;

    void setMarkup(const std::string& markup);
    // The text without its markup.
    const std::string& text() const { return text_; }
    // Where the line sits when the widget is wider than the text: 0 leading, 1 trailing.
    void setXAlign(double align);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Extent {
        int width = 0, height = 0, baseline = 0;
        bool operator==(const Extent&) const = default;
    };
    // Made once from the widget's own context, which tells the layout when fonts change.
    const Glib::RefPtr<Pango::Layout>& layout() const;
    Extent extent() const;

    std::string markup_;
    std::string text_;
    double xalign_ = 0.5;
    mutable Glib::RefPtr<Pango::Layout> layout_;
    // The size last reported to the layout.
    mutable Extent measured_;
};

}  // namespace mirl
