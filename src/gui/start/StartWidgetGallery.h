#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <vector>

namespace mirl {

class StartPage;

// "add a widget": every kind with its symbol, title and line; a kind on the page is marked and
// cannot be chosen again, any other is shown at once and the panel stays open.
class StartWidgetGallery : public Gtk::Box {
public:
    explicit StartWidgetGallery(StartPage& page);
    void refresh();
    const std::vector<Gtk::Button*>& rows() const { return rows_; }

private:
    StartPage& page_;
    std::vector<Gtk::Button*> rows_;
};

}  // namespace mirl
