#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// A modal alert. When its confirming button destroys something it has no default button, so
// Return confirms nothing, and Ctrl+Return (or Ctrl+Enter on the keypad) presses the destructive
// button; without one, the first button is the default and Return presses it. Escape presses
// the cancel button. Buttons answer 1000, 1001, 1002... in the order given; closing the alert
// any other way answers the cancel button.
class DestructiveAlert : public Gtk::Window {
public:
    struct AlertTexts {
        std::string message;
        std::string informativeText;
        std::vector<std::string> buttons;
        std::optional<std::size_t> destructiveButton;
        std::optional<std::size_t> cancelButton;
        // The title of a check box under the texts ("don’t ask again"); none shows without it.
        std::optional<std::string> suppressionTitle;
    };
    using Completion = std::function<void(int response)>;
    // Also hears whether the check box was ticked when the answer came.
    using SuppressibleCompletion = std::function<void(int response, bool suppressed)>;

    DestructiveAlert(const AlertTexts& alertTexts, SuppressibleCompletion completion);

    // Shows the alert modal for `parent` when given; the alert deletes itself once answered.
    static DestructiveAlert* presentAlert(Gtk::Window* parent, const AlertTexts& alertTexts, Completion completion);
    static DestructiveAlert* presentSuppressibleAlert(Gtk::Window* parent, const AlertTexts& alertTexts,
                                                      SuppressibleCompletion completion);

    Gtk::Button& button(std::size_t index) { return *buttons_.at(index); }
    const std::string& message() const { return alertTexts_.message; }
    const Gtk::Image& icon() const { return icon_; }
    Gtk::CheckButton& suppressionButton() { return suppression_; }
    // Answers as if the button had been pressed.
    void respond(int response);
    // Shows another informative text in place of the first.
    void setInformativeText(const std::string& text);
    const Gtk::Label& informativeLabel() const { return informative_; }
    // Goes without answering, as when what it asked about has gone.
    void dismiss();

private:
    bool keyPressed(guint keyval, Gdk::ModifierType state);

    AlertTexts alertTexts_;
    SuppressibleCompletion completion_;
    bool answered_ = false;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Image icon_;
    Gtk::Label message_;
    Gtk::Label informative_;
    Gtk::CheckButton suppression_;
    Gtk::Box buttonRow_{Gtk::Orientation::HORIZONTAL};
    std::vector<std::unique_ptr<Gtk::Button>> buttons_;
    std::optional<guint> pressedKey_;
};

}  // namespace mirl
