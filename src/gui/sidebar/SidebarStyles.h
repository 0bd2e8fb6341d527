#pragma once

#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

namespace mirl {

// Loads the sidebar's CSS into the default display, once.
void installSidebarStyles();

// Fills `widget`'s bounds with a rounded rectangle (radius 8) of the chrome's primary colour
// (white on a dark chrome, black on a light one) at `opacity`; nothing at 0.
void fillRoundedRow(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool dark, double opacity);
// The fill of a selected row: the text background colour of the scheme.
void fillSelectedRow(Gtk::Widget& widget, const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool dark);

// Whether the chrome around `widget` is dark (the sidebar carries the class "dark").
bool sidebarIsDark(const Gtk::Widget& widget);

}  // namespace mirl
