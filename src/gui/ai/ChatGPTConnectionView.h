#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/settings/SettingsControls.h"
#include "gui/ui/SelectedValuePicker.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class ChatGPTAccount;
class ChatModelPicker;

// The panel that connects a ChatGPT account through the browser and manages it: signed out,
// signing in or signed in, with the account's last error and, once after the first sign-in, the
// notice that answers use the user's plan. All work is the account's.
class ChatGPTConnectionView : public Gtk::Box {
public:
    // `openLink` opens the usage page. With `showModel` a signed-in account also shows its model
    // picker, and the panel says where questions go.
    ChatGPTConnectionView(ChatGPTAccount& account, std::function<void(const std::string&)> openLink,
                          bool showModel = false);
    ~ChatGPTConnectionView() override;

    Gtk::Button& connectButton() { return connect_; }
    Gtk::Button& cancelButton() { return cancel_; }
    SettingsActionButton& disconnectButton() { return disconnect_; }
    SettingsActionButton& refreshButton() { return refresh_; }
    Gtk::Label& accountLabel() { return name_; }
    Gtk::Label& errorLabel() { return error_; }
    Gtk::Box& planNotice() { return welcome_; }
    ChatModelPicker* modelPicker() { return picker_.get(); }
    const Gtk::Label& privacyNote() const { return privacy_; }
    // A change of what the panel shows waits for its update.
    bool updatePending() const { return viewUpdate_.pending(); }

private:
    void update();

    ChatGPTAccount& account_;
    std::function<void(const std::string&)> openLink_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Box accountRow_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Box nameColumn_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label name_;
    Gtk::Label plan_{"using ChatGPT plan"};
    SettingsActionButton disconnect_;
    Gtk::Box linksRow_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label usage_;
    SettingsActionButton refresh_;
    Gtk::Label count_;
    Gtk::Label invitation_{"use your ChatGPT plan for answers and web sources"};
    Gtk::Box progressRow_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Spinner spinner_;
    Gtk::Label progress_{"finish connecting in your browser"};
    Gtk::Button cancel_{"cancel"};
    Gtk::Button connect_;
    Gtk::Label error_;
    Gtk::Label errorUsage_;
    Gtk::Box welcome_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label welcomeTitle_;
    Gtk::Label welcomeMessage_;
    Gtk::Button gotIt_{"got it"};
    std::unique_ptr<ChatModelPicker> picker_;
    Gtk::Label privacy_;
    ViewUpdate viewUpdate_{[this] { update(); }};
    std::vector<sigc::connection> changes_;
};

// The menu in which the user picks the model of a signed-in ChatGPT account.
class ChatModelPicker : public Gtk::Box {
public:
    explicit ChatModelPicker(ChatGPTAccount& account);
    void update();
    // What its button shows now.
    const std::string& shownTitle() const { return title_; }
    const std::vector<std::pair<std::string, std::string>>& choices() const { return choices_; }

private:
    ChatGPTAccount& account_;
    std::string title_;
    std::vector<std::pair<std::string, std::string>> choices_;
    std::unique_ptr<SelectedValuePicker<std::string>> picker_;
};

}  // namespace mirl
