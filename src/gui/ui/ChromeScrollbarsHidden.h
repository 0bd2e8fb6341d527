#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include <vector>

namespace mirl {

// Placed behind the content of a scrolled window (as the content's first child, given the
// content's whole area), it keeps that window's scrollbars off: scrolling stays, the bars never
// show. It looks again whenever it is mapped, laid out or updated, and a change of the window's
// bar settings is undone as soon as it is made. It draws nothing and never takes the pointer, so
// clicks on its area reach the content.
class ChromeScrollbarsHidden : public Gtk::Widget {
public:
    ChromeScrollbarsHidden();
    ~ChromeScrollbarsHidden() override;

    // Hides the enclosing scrolled window's bars now; without one, nothing happens.
    void update();

protected:
    void on_map() override;
    void on_unmap() override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::ScrolledWindow* scroller();

    std::vector<sigc::connection> watching_;
};

// Turns the scrolled window's bars off, writing each setting only when it differs. A direction
// that never scrolls (`NEVER`) stays so, since its content is sized to fit.
void hideScrollbars(Gtk::ScrolledWindow& scroller);

}  // namespace mirl
