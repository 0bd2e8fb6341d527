#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace mirl {

// The small square that stands for a login's site: the title's first character, upper-cased, on a
// faint rounded square. It carries no site icon and is hidden from accessibility: the row or the
// detail beside it names the site.
class PasswordSiteMark : public Gtk::Widget {
public:
    PasswordSiteMark(const std::string& title, int size);

    void setTitle(const std::string& title);
    const std::string& letter() const { return letter_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string letter_;
    int size_;
};

}  // namespace mirl
