#pragma once

#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/onboarding/LegalAcceptance.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

// The terms window: the three texts to read and the choice between agreeing and quitting. The
// two choices are the window's actions "agree" and "quit", which its buttons use.
class LegalAcceptanceWindow final : public Gtk::ApplicationWindow {
public:
    explicit LegalAcceptanceWindow(LegalAcceptance& agreement);
    ~LegalAcceptanceWindow() override;

    // The id of the text shown: "terms", "license" or "privacy".
    const std::string& selection() const { return selection_; }
    void select(const std::string& id);
    // A link in a text: our own site's /terms, /license and /privacy switch texts here;
    // anything else opens outside. True when handled here.
    bool openLink(const std::string& address);

    Gtk::Button& agreeButton() { return agree_; }
    Gtk::Button& quitButton() { return quit_; }
    const Gtk::Label& errorLabel() const { return error_; }
    bool updatePending() const { return update_.pending(); }

private:
    void refresh();
    void showDocument();

    LegalAcceptance& agreement_;
    std::string selection_ = "terms";
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label lockup_;
    Gtk::Label heading_;
    Gtk::Label intro_;
    Gtk::Box segments_{Gtk::Orientation::HORIZONTAL};
    std::array<Gtk::ToggleButton, 3> segmentButtons_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box document_{Gtk::Orientation::VERTICAL};
    Gtk::Box filler_{Gtk::Orientation::VERTICAL};
    Gtk::Label error_;
    Gtk::Label footnote_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button quit_;
    Gtk::Box buttonGap_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button agree_;
    Glib::RefPtr<Gio::SimpleAction> agreeAction_;
    ViewUpdate update_{[this] { refresh(); }};
    std::vector<sigc::connection> observers_;
};

// Pango markup for one paragraph of a terms text: links, emphasis and code; everything else as
// plain text, line breaks kept.
std::string termsParagraphMarkup(std::string_view paragraph);

// The gate's options for this program: the shipped texts, the receipt in the data folder, and
// the window and quit of the GTK application.
LegalAcceptance::Options legalAcceptanceOptions(const Glib::RefPtr<Gtk::Application>& application,
                                                const std::filesystem::path& dataHome);

}  // namespace mirl
