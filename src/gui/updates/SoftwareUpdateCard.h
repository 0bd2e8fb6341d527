#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/centerbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace mirl {

class SoftwareUpdateManager;
class TarnveldIcon;

// The small card of an offered update: its version and a "review update" pill; pressing it
// runs `review`. Drawn at 0.4 and unpressable while disabled.
class SoftwareUpdateCard final : public Gtk::Button {
public:
    SoftwareUpdateCard(std::string version, std::function<void()> review);

    void setVersion(const std::string& version);
    const std::string& version() const { return version_; }
    const Gtk::Label& versionLabel() const { return versionLabel_; }
    const Gtk::Box& pill() const { return pill_; }

private:
    std::string version_;
    std::function<void()> review_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::CenterBox iconBox_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label heading_{"update available"};
    Gtk::Label versionLabel_;
    Gtk::Box pill_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label pillLabel_{"review update"};
};

// Shows the card while the manager offers a version, with 8 points below it, and nothing
// otherwise; the card is pressable while the manager can check. Placed at the bottom of the
// sidebar, and in the page's corner while the sidebar is hidden.
class SoftwareUpdateReminder final : public Gtk::Box {
public:
    explicit SoftwareUpdateReminder(SoftwareUpdateManager& updates);

    SoftwareUpdateCard* card() const { return card_; }

private:
    void update();

    SoftwareUpdateManager& updates_;
    SoftwareUpdateCard* card_ = nullptr;
};

}  // namespace mirl
