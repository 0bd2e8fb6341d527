#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <functional>
#include <vector>

namespace mirl {

// A page of a tab that shows a list under its header rows (bookmarks, history, downloads,
// cookies): the list's scroller, the page's connections to what it shows, and the clamps that
// hold the page's own member widgets. Its rows read from the page and the models behind it, so
// the page comes apart in one order, `tearDown`, first thing in its destructor.
class ListPage : public Gtk::Box {
public:
    ~ListPage() override;

protected:
    ListPage();

    // What a page lets go of besides its scroller, connections and clamps, at its step.
    struct Teardown {
        // The list itself (its model, its rows), once the scroller has let it go.
        std::function<void()> list;
        // Work still to come back (a `Lifetime` ended).
        std::function<void()> work;
        // What stays around the list: key handling, an open confirmation.
        std::function<void()> rest;
    };
    // The list and its rows go first, while what they read from is whole; then the work to come
    // back and the page's connections, then the rest; last the clamps give back the members
    // they hold while those still exist.
    void tearDown(const Teardown& steps = {});
    // A clamp, a child of the page, around widgets that are the page's members.
    void holdsMembers(Gtk::Widget& clamp) { clamps_.push_back(&clamp); }

    Gtk::ScrolledWindow scroller_;
    std::vector<sigc::connection> connections_;

private:
    std::vector<Gtk::Widget*> clamps_;
};

}  // namespace mirl
