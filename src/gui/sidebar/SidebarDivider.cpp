/*
 * Turns presses, drags and keys on a narrow handle into the window's sidebarWidth preference. All
 * of them end in setWidth(), which constrains the request, stores it if it differs and refreshes
 * the accessible value. A drag depends on the width and pointer position kept by pressed(), so
 * that has to come before dragged(). Drag steps are stored without saving, and released() then
 * schedules one save.
 */
#include "gui/sidebar/SidebarDivider.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>

#include "core/sidebar/SidebarWidth.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

// The handle moves with the sidebar's edge, so its own coordinates shift during a drag; the
// window's stay put. Without a root the x is returned as it came.
double windowX(Gtk::Widget& widget, double x, double y) {
    auto* root = dynamic_cast<Gtk::Widget*>(widget.get_root());
    if (!root) return x;
    double rx = x, ry = y;
    widget.translate_coordinates(*root, x, y, rx, ry);
    return rx;
}

}  // namespace

SidebarDivider::SidebarDivider(WindowContext& window)
    : window_(window) {
    add_css_class("mirl-sidebar-divider");
    gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), "ew-resize");
    set_focusable(true);
    set_size_request(8, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "sidebar width",
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   "Use left and right arrows to resize; shift for larger steps. Return resets the "
                                   "width.",
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, SidebarWidth::minimum,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, SidebarWidth::maximum, -1);
    // Needed once here, because setWidth() refreshes the value only when the width changes.
    updateAccessibleValue();

    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this, click](int presses, double x, double y) {
        pressed(presses, windowX(*this, x, y));
    });
    add_controller(click);
    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_update().connect([this, drag](double, double) {
        // The signal's offsets are ignored in favour of the pointer's present point, which can be
        // turned into window coordinates. If the gesture has no such point, the step is skipped.
        double x = 0, y = 0;
        if (drag->get_point(drag->get_last_updated_sequence(), x, y)) dragged(windowX(*this, x, y));
    });
    drag->signal_drag_end().connect([this](double, double) { released(); });
    add_controller(drag);
    auto keys = Gtk::EventControllerKey::create();
    // The false connects the handler ahead of the default one, so its answer decides whether the
    // key goes further.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); }, false);
    add_controller(keys);
}

double SidebarDivider::currentWidth() const { return window_.preferences().sidebarWidth; }

void SidebarDivider::updateAccessibleValue() {
    double width = currentWidth();
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, width,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, sidebarWidthDescription(width).c_str(), -1);
}

bool SidebarDivider::setWidth(double requested, bool snap, bool save) {
    auto width = constrainedSidebarWidth(requested, snap);
    // An empty result means the request gave no usable width. That and an unchanged width both
    // return before anything is stored or saved.
    if (!width || *width == currentWidth()) return false;
    auto preferences = window_.preferences();
    preferences.sidebarWidth = *width;
    window_.setPreferences(preferences);
    // Must follow setPreferences(), as it reads the width back from the window.
    updateAccessibleValue();
    if (save) window_.scheduleSave();
    return true;
}

void SidebarDivider::pressed(int presses, double x) {
    grab_focus();
    if (presses == 2) {
        setWidth(SidebarWidth::reset, false, true);
        return;
    }
    start_ = currentWidth();
    startX_ = x;
}

void SidebarDivider::dragged(double x) {
    // Every step is worked out from the width and pointer at the press, not from the step before,
    // so snapping on the way does not add up.
    if (auto width = draggedSidebarWidth(start_, startX_, x)) setWidth(*width, true, false);
}

void SidebarDivider::released() { window_.scheduleSave(); }

bool SidebarDivider::keyPressed(unsigned keyval, Gdk::ModifierType state) {
    bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    double step = shift ? SidebarWidth::largeKeyStep : SidebarWidth::keyStep;
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            setWidth(SidebarWidth::reset, false, true);
            return true;
        case GDK_KEY_Right:
            // From 220, Right asks for 224 and Shift with Right for 236. The key counts as taken
            // even if the width can't change, so at a limit it does not go on to move the focus.
            setWidth(currentWidth() + step, false, true);
            return true;
        case GDK_KEY_Left:
            setWidth(currentWidth() - step, false, true);
            return true;
        default:
            return false;
    }
}

void SidebarDivider::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    // Asks for 8 points across and nothing in height, leaving that to the parent; -1 means no
    // baseline.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? 8 : 0;
    minimumBaseline = naturalBaseline = -1;
}

}  // namespace mirl
