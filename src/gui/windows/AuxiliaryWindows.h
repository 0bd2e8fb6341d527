#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

namespace mirl {

class Url;

// Gives a widget its help text: the accessible label that tests and assistive tools find it
// by, also shown as its tooltip.
void setHelpText(Gtk::Widget& widget, const std::string& label);

// The About window: the word mark, the version line, the update button and the credits,
// whose links open as browser tabs.
class AboutWindow final : public Gtk::Window {
public:
    explicit AboutWindow(std::function<void(const Url&)> openURL);

    const Gtk::Label& versionLabel() const { return version_; }

private:
    Gtk::Button& addLink(Gtk::Box& row, const std::string& label, const Url& url,
                         const std::string& accessible);

    std::function<void(const Url&)> openURL_;
    Gtk::HeaderBar titlebar_;
    Gtk::Box emptyTitle_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Image logo_;
    Gtk::Label wordMark_;
    Gtk::Label tagline_;
    Gtk::Label version_;
    Gtk::Button updates_;
    Gtk::Box spacer_{Gtk::Orientation::VERTICAL};
    Gtk::Box credits_{Gtk::Orientation::VERTICAL};
    Gtk::Label designedBy_;
    Gtk::Box links_{Gtk::Orientation::HORIZONTAL};
};

}  // namespace mirl
