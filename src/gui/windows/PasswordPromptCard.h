#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>

#include "core/passwords/PasswordSavePrompt.h"

namespace mirl {

// The card in the top trailing corner of the window content that asks whether to save (or
// update) the login the window's pending offer holds. One card per offer; it owns the offer's
// prompt and calls a running owner's check off when it goes.
class PasswordPromptCard : public Gtk::Box {
public:
    PasswordPromptCard(std::unique_ptr<PasswordSavePrompt> prompt);
    ~PasswordPromptCard() override;

    PasswordSavePrompt& prompt() { return *prompt_; }
    Gtk::Button& primaryButton() { return primary_; }
    Gtk::Button& notNowButton() { return notNow_; }
    Gtk::Button& neverButton() { return never_; }
    Gtk::Button& dismissButton() { return dismiss_; }
    const Gtk::Label& titleLabel() const { return title_; }

private:
    void update();

    std::unique_ptr<PasswordSavePrompt> prompt_;
    Gtk::Label title_;
    Gtk::Button dismiss_;
    Gtk::Label username_;
    Gtk::Label origin_;
    Gtk::Label storage_;
    Gtk::Button notNow_{"not now"};
    Gtk::Button primary_;
    Gtk::Button never_{"never for this website"};
    sigc::connection changed_;
    sigc::connection replacingChanged_;
};

}  // namespace mirl
