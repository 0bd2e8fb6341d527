#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "core/search/ExternalAppLinks.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class WindowContext;
class ExternalAppLinkSettingsRow;

// The settings' section on links that open other applications, for a window's current profile:
// one row per remembered application in name order (or a line saying none is yet), the
// button that adds one, and what changing them affects. It follows the preferences, the
// profiles and the window's choice of profile.
class ExternalAppLinksSection : public Gtk::Box {
public:
    // Picks an application for "add app…"; `chosen` gets it, or nothing when the user cancels.
    using ChooseApplication =
        std::function<void(Gtk::Widget& from, std::function<void(std::optional<ExternalApplication>)> chosen)>;

    ExternalAppLinksSection(WindowContext& window, ChooseApplication choose = {});
    ~ExternalAppLinksSection() override;

    // The rows shown now, in order.
    std::vector<ExternalAppLinkSettingsRow*> rows() const;
    Gtk::Label& header() { return header_; }
    Gtk::Label& emptyText() { return empty_; }
    Gtk::Label& caption() { return caption_; }
    Gtk::Button& addButton() { return add_; }
    // Remembers an application for the profile that was current when "add app…" was pressed,
    // unless that profile is gone or already has a choice for it.
    void addApplication(const Uuid& profileID, const ExternalApplication& application);
    bool updatePending() const { return update_.pending(); }

private:
    void rebuild();

    WindowContext& window_;
    // The settings may outlive the window: nothing is read or written once it is gone.
    std::weak_ptr<BrowserWindowState*> windowAlive_;
    ChooseApplication choose_;
    Gtk::Label header_;
    Gtk::Label empty_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Button add_;
    Gtk::Label caption_;
    std::vector<std::string> shownKeys_;
    ViewUpdate update_{[this] { rebuild(); }};
    std::vector<sigc::connection> changes_;
};

// The desktop's application chooser, transient for the widget's window.
void chooseApplicationWithDialog(Gtk::Widget& from, std::function<void(std::optional<ExternalApplication>)> chosen);

}  // namespace mirl
