/*
 * Builds the alert's widgets and turns a click, a key press or a close request into one response
 * number. All three go through respond, where answered_ lets the first answer through and drops
 * later ones. dismiss sets the same flag but discards the completion. Both hide the window at once
 * and delete it from an idle callback, so an alert has to be created with new, and a pointer to it
 * is good only until that callback runs.
 */
#include "gui/app/DestructiveAlert.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>

#include "gui/app/AppIcon.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

DestructiveAlert::DestructiveAlert(const AlertTexts& alertTexts, SuppressibleCompletion completion)
    : alertTexts_(alertTexts), completion_(std::move(completion)) {
    set_modal(true);
    set_resizable(false);
    set_default_size(360, -1);
    set_title("");
    add_css_class("mirl-alert");
    content_.set_spacing(12);
    content_.set_margin(20);
    showAppIcon(icon_, 64);
    icon_.set_halign(Gtk::Align::CENTER);
    content_.append(icon_);
    message_.set_text(alertTexts.message);
    message_.add_css_class("title-3");
    message_.set_wrap(true);
    // A user's long text without spaces (a bookmark's title, an address) breaks inside its words
    // rather than widening the alert past the screen.
    message_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    message_.set_max_width_chars(40);
    message_.set_justify(Gtk::Justification::CENTER);
    informative_.set_text(alertTexts.informativeText);
    informative_.set_wrap(true);
    informative_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    informative_.set_max_width_chars(44);
    informative_.set_justify(Gtk::Justification::CENTER);
    content_.append(message_);
    // An empty text isn't added, so it leaves no gap from the box's spacing; setInformativeText
    // can put the label in later.
    if (!alertTexts.informativeText.empty()) content_.append(informative_);
    if (alertTexts.suppressionTitle) {
        suppression_.set_label(*alertTexts.suppressionTitle);
        suppression_.set_halign(Gtk::Align::CENTER);
        content_.append(suppression_);
    }
    buttonRow_.set_spacing(8);
    buttonRow_.set_homogeneous(true);
    buttonRow_.set_margin_top(8);
    for (std::size_t i = 0; i < alertTexts.buttons.size(); ++i) {
        auto button = std::make_unique<Gtk::Button>(alertTexts.buttons[i]);
        button->set_tooltip_text(alertTexts.buttons[i]);
        // The index becomes the answer: the third button has i = 2 and responds with 1002.
        int response = 1000 + static_cast<int>(i);
        button->signal_clicked().connect([this, response] { respond(response); });
        // An empty destructiveButton equals no index, so then no button gets the destructive style
        // or the shortcut's hint.
        if (alertTexts.destructiveButton == i) {
            button->add_css_class("destructive-action");
            button->set_tooltip_text("confirm (Ctrl+Return)");
            gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                           "confirm with Ctrl+Return; Escape cancels", -1);
        }
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       alertTexts.buttons[i].c_str(), -1);
        buttonRow_.append(*button);
        buttons_.push_back(std::move(button));
    }
    content_.append(buttonRow_);
    set_child(content_);
    // Without a destructive button the first button is the usual default: Return presses it.
    if (!alertTexts.destructiveButton && !buttons_.empty()) {
        set_default_widget(*buttons_.front());
        set_focus(*buttons_.front());
    }

    // Ahead of the buttons, so Return on a focused button is not a confirmation either.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); }, false);
    keys->signal_key_released().connect([this](guint keyval, guint, Gdk::ModifierType) {
        if (pressedKey_ == keyval) pressedKey_.reset();
    });
    add_controller(keys);
    signal_close_request().connect(
        [this] {
            // Without a cancel button the answer is one past the last button: with two buttons it
            // is 1002, which neither of them sends. The check keeps a close after an answer quiet.
            if (!answered_) respond(1000 + static_cast<int>(alertTexts_.cancelButton.value_or(alertTexts_.buttons.size())));
            return false;
        },
        false);
}

bool DestructiveAlert::keyPressed(guint keyval, Gdk::ModifierType state) {
    // GTK marks no repeats: a key that is still down is repeating.
    bool repeat = pressedKey_ == keyval;
    pressedKey_ = keyval;
    // Lock keys are masked out, so Caps Lock or Num Lock doesn't stop Escape or Ctrl+Return from
    // matching.
    const auto modifiers = state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                                    Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
    // Escape is consumed even when there is no cancel button; the alert then simply stays open.
    if (keyval == GDK_KEY_Escape && modifiers == Gdk::ModifierType{}) {
        if (alertTexts_.cancelButton) respond(1000 + static_cast<int>(*alertTexts_.cancelButton));
        return true;
    }
    // Alerts without a destructive button skip this block, so Return travels on to the default or
    // focused button.
    if (alertTexts_.destructiveButton &&
        (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter)) {
        // Control must be the sole modifier and the press a fresh one, so holding the keys down
        // doesn't confirm again and again. An insensitive button can't be confirmed from the
        // keyboard either.
        if (modifiers == Gdk::ModifierType::CONTROL_MASK && !repeat &&
            button(*alertTexts_.destructiveButton).get_sensitive())
            respond(1000 + static_cast<int>(*alertTexts_.destructiveButton));
        // Return alone confirms nothing.
        return true;
    }
    return false;
}

void DestructiveAlert::setInformativeText(const std::string& text) {
    alertTexts_.informativeText = text;
    informative_.set_text(text);
    // The label has no parent if the alert began with an empty text. It goes right after the
    // message, its usual place above the check box and buttons.
    if (!informative_.get_parent()) content_.insert_child_after(informative_, message_);
    informative_.set_visible(!text.empty());
}

void DestructiveAlert::dismiss() {
    if (answered_) return;
    // Setting the flag turns a later click, key or close request into a no-op in respond.
    answered_ = true;
    completion_ = nullptr;
    set_visible(false);
    Glib::signal_idle().connect_once([this] { delete this; });
}

void DestructiveAlert::respond(int response) {
    if (answered_) return;
    answered_ = true;
    // Moved into a local, so the function and what it holds are released when this call ends and
    // not with the window. The flag is already set, so a completion that calls respond again
    // changes nothing.
    auto completion = std::move(completion_);
    set_visible(false);
    // The alert goes after the handler that answered it has returned.
    Glib::signal_idle().connect_once([this] { delete this; });
    // The check box is read before the completion starts, while the alert still exists. It reads
    // false if the box was never shown, unless code ticked it through suppressionButton.
    if (completion) completion(response, suppression_.get_active());
}

DestructiveAlert* DestructiveAlert::presentAlert(Gtk::Window* parent, const AlertTexts& alertTexts, Completion completion) {
    return presentSuppressibleAlert(parent, alertTexts,
                                    [completion = std::move(completion)](int response, bool) {
                                        if (completion) completion(response);
                                    });
}

DestructiveAlert* DestructiveAlert::presentSuppressibleAlert(Gtk::Window* parent,
                                                             const AlertTexts& alertTexts,
                                                             SuppressibleCompletion completion) {
    // No owner is kept here: respond or dismiss schedules the deletion, so callers must not delete
    // the result or keep it past the answer.
    auto* alert = new DestructiveAlert(alertTexts, std::move(completion));
    setParentWindow(*alert, parent);
    alert->present();
    return alert;
}

}  // namespace mirl
