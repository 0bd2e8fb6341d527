#include "gui/tabs/BackForwardMenu.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturelongpress.h>

#include <algorithm>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"

namespace mirl {

namespace {

// How long a press waits before the menu opens: 0.38 s of GTK's 0.5 s long press.
constexpr double holdDelayFactor = 0.76;
constexpr int iconSize = 16;

Gtk::Widget* rowIcon(const HistoryDestination& destination) {
    if (destination.icon)
        if (auto* picture = makeSiteIconView(*destination.icon, iconSize)) return picture;
    // Without an icon the row keeps the room, so titles line up.
    auto* blank = Gtk::make_managed<Gtk::Box>();
    blank->set_size_request(iconSize, iconSize);
    blank->set_valign(Gtk::Align::CENTER);
    return blank;
}

}  // namespace

BackForwardMenuPopover::BackForwardMenuPopover(WindowContext& window,
                                               std::vector<HistoryDestination> destinations,
                                               const std::string& title)
    : window_(window.weakHandle()), destinations_(std::move(destinations)) {
    installStyleSheet("css/history-menu.css");
    add_css_class("mirl-history-menu");
    treatAsMenu(*this);
    set_has_arrow(false);
    set_autohide(true);
    set_position(Gtk::PositionType::BOTTOM);

    title_.set_text(title);
    title_.set_xalign(0);
    title_.add_css_class("mirl-history-menu-title");
    content_.append(title_);
    // The list holds the keyboard focus while the menu is open; the rows never take it.
    list_.set_focusable(true);
    list_.add_css_class("mirl-history-menu-list");
    for (std::size_t i = 0; i < destinations_.size(); ++i) {
        const auto& destination = destinations_[i];
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("mirl-history-row");
        row->set_focusable(false);
        row->set_tooltip_text(destination.address);
        setAccessibleLabel(*row, destination.title);
        auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        face->append(*rowIcon(destination));
        auto* label = Gtk::make_managed<Gtk::Label>(destination.title);
        label->set_xalign(0);
        label->set_hexpand(true);
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_max_width_chars(48);
        face->append(*label);
        row->set_child(*face);
        row->signal_clicked().connect([this, i] { choose(i); });
        auto pointer = Gtk::EventControllerMotion::create();
        pointer->signal_enter().connect([this, i](double, double) { highlight(i); });
        pointer->signal_leave().connect([this, i] {
            if (highlighted_ == i) highlight(std::nullopt);
        });
        row->add_controller(pointer);
        list_.append(*row);
        rows_.push_back(row);
    }
    content_.append(list_);
    set_child(content_);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) { return handleKey(keyval); },
                                       false);
    add_controller(keys);
    signal_show().connect([this] { list_.grab_focus(); });
}

void BackForwardMenuPopover::highlight(std::optional<std::size_t> index) {
    if (highlighted_ == index) return;
    if (highlighted_ && *highlighted_ < rows_.size()) rows_[*highlighted_]->remove_css_class("highlighted");
    highlighted_ = index;
    if (highlighted_) rows_[*highlighted_]->add_css_class("highlighted");
}

bool BackForwardMenuPopover::handleKey(unsigned keyval) {
    if (rows_.empty()) return false;
    const std::size_t last = rows_.size() - 1;
    switch (keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            highlight(highlighted_ ? std::min(*highlighted_ + 1, last) : 0);
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            highlight(highlighted_ && *highlighted_ > 0 ? *highlighted_ - 1 : (highlighted_ ? 0 : last));
            return true;
        case GDK_KEY_Home:
            highlight(0);
            return true;
        case GDK_KEY_End:
            highlight(last);
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            if (highlighted_) choose(*highlighted_);
            return true;
        case GDK_KEY_Escape:
            popdown();
            return true;
        default:
            return false;
    }
}

void BackForwardMenuPopover::choose(std::size_t index) {
    if (index >= destinations_.size()) return;
    const HistoryDestination destination = destinations_[index];
    popdown();
    if (auto* window = WindowContext::of(window_)) goToDestination(window->selectedTab(), destination);
}

BackForwardMenuPopover* showBackForwardMenu(Gtk::Widget& button, WindowContext& window, bool backward) {
    auto destinations = historyDestinations(window, window.selectedTab(), backward);
    if (destinations.empty()) return nullptr;
    auto* popover = Gtk::make_managed<BackForwardMenuPopover>(window, std::move(destinations),
                                                          historyButtonTexts(backward).menuTitle);
    popover->set_parent(button);
    popover->signal_closed().connect([popover] {
        // The menu may close from inside its own row's handler: it leaves in a later turn,
        // held until then whatever happens to its button meanwhile.
        Glib::signal_idle().connect_once([held = GObjectRef<GtkWidget>::retain(GTK_WIDGET(popover->gobj()))] {
            if (gtk_widget_get_parent(held.get())) gtk_widget_unparent(held.get());
        });
    });
    popover->popup();
    return popover;
}

void attachBackForwardMenu(Gtk::Widget& button, WindowContext& window, bool backward) {
    const auto texts = historyButtonTexts(backward);
    button.set_tooltip_text(texts.tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   texts.help.c_str(), -1);
    auto* widget = &button;
    auto alive = window.weakHandle();
    auto open = [widget, alive, backward] {
        if (auto* window = WindowContext::of(alive)) showBackForwardMenu(*widget, *window, backward);
    };

    auto hold = Gtk::GestureLongPress::create();
    hold->set_delay_factor(holdDelayFactor);
    hold->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    hold->signal_pressed().connect([hold, open](double, double) {
        // Claiming the press keeps the button from also stepping when it ends.
        hold->set_state(Gtk::EventSequenceState::CLAIMED);
        open();
    });
    button.add_controller(hold);

    auto press = Gtk::GestureClick::create();
    press->set_button(0);
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->signal_pressed().connect([press, open](int, double, double) {
        const auto pressed = press->get_current_button();
        const bool control = (press->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                             Gdk::ModifierType::CONTROL_MASK;
        if (pressed == GDK_BUTTON_SECONDARY || (pressed == GDK_BUTTON_PRIMARY && control)) {
            press->set_state(Gtk::EventSequenceState::CLAIMED);
            open();
        }
    });
    button.add_controller(press);
}

}  // namespace mirl
