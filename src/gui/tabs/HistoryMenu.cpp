#include "gui/tabs/HistoryMenu.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/popovermenu.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "core/windows/BrowserWindowState.h"
#include "core/windows/HistoryMenu.h"

namespace mirl {

namespace {

// How long a press waits before the menu opens: 0.38 s of GTK's 0.5 s long press.
constexpr double holdDelayFactor = 0.76;

void showHistoryMenu(Gtk::Widget& button, BrowserWindowState& window, bool backward) {
    auto destinations = historyDestinations(window, backward);
    if (destinations.empty()) return;
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    auto actions = Gio::SimpleActionGroup::create();
    auto alive = window.weakHandle();
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        const std::string name = "page" + std::to_string(i);
        actions->add_action(name, [alive, destination = destinations[i]] {
            if (auto state = alive.lock(); state && *state) goToDestination(**state, destination);
        });
        auto item = Gio::MenuItem::create(destinations[i].title, "history." + name);
        item->set_attribute_value("tooltip", Glib::Variant<Glib::ustring>::create(destinations[i].address));
        section->append_item(item);
    }
    menu->append_section(historyButtonTexts(backward).menuTitle, section);
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    popover->add_css_class("mirl-history-menu");
    popover->insert_action_group("history", actions);
    popover->set_has_arrow(false);
    popover->set_parent(button);
    popover->signal_closed().connect([popover] {
        // The chosen item runs after the popover closes: it leaves in a later turn.
        Glib::signal_idle().connect_once([popover] { popover->unparent(); });
    });
    popover->popup();
}

}  // namespace

void attachHistoryMenu(Gtk::Widget& button, BrowserWindowState& window, bool backward) {
    const auto texts = historyButtonTexts(backward);
    button.set_tooltip_text(texts.tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   texts.help.c_str(), -1);
    auto* widget = &button;
    auto alive = window.weakHandle();
    auto open = [widget, alive, backward] {
        if (auto state = alive.lock(); state && *state) showHistoryMenu(*widget, **state, backward);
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
