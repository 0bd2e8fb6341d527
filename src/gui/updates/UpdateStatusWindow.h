#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "core/updates/SoftwareUpdateManager.h"

namespace mirl {

// The updater's one window: checking, up to date, an error, the download's progress, installing,
// and the package manager's message. It is the updater's standard interface; the program answers
// the offers itself (MirlUpdateUserDriver), so the standard offer only says what is offered.
class UpdateStatusWindow final : public Gtk::Window, public UpdateUserDriver {
public:
    UpdateStatusWindow();

    void showUpdateFound(const UpdateItem& item, UpdateState state, Reply reply) override;
    void showReadyToInstall(Reply reply) override;
    void showChecking() override;
    void showUpToDate(std::function<void()> acknowledged) override;
    void showError(const std::string& message, std::function<void()> acknowledged) override;
    void showDownloadProgress(std::int64_t received, std::int64_t expected) override;
    void showInstalling() override;
    void showPackageManaged(const std::string& title, const std::string& message) override;
    void dismissUpdateInstallation() override;

    // Makes the window key and brings it forward while it shows.
    void bringForward();

    const Gtk::Label& title() const { return title_; }
    const Gtk::Label& detail() const { return detail_; }
    const Gtk::ProgressBar& progress() const { return progress_; }
    Gtk::Button& primaryButton() { return primary_; }
    Gtk::Button& secondaryButton() { return secondary_; }

private:
    // Shows a state: the texts, whether the progress and spinner show, and the buttons' actions
    // (a button without one is hidden).
    void showState(const std::string& title, const std::string& detail, bool spinning, bool showsProgress,
                   std::string primary, std::function<void()> onPrimary, std::string secondary = {},
                   std::function<void()> onSecondary = {});
    void answer(std::function<void()>& action);

    Gtk::Box content_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Box heading_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Spinner spinner_;
    Gtk::Label title_;
    Gtk::Label detail_;
    Gtk::ProgressBar progress_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button secondary_;
    Gtk::Button primary_;
    std::function<void()> onPrimary_;
    std::function<void()> onSecondary_;
    // Closing the window answers like the secondary button, or the primary one without it.
    std::function<void()> onClose_;
};

// Makes a "check for updates…" button run the program's update manager's check, pressable while
// it can check; without a manager (no update feed) it stays off.
void bindCheckForUpdatesButton(Gtk::Button& button);

// The program's own alert for an offered update: "install" (or "install and relaunch") and
// "remind me later", with a link to the release notes. Answers once; closing it answers later.
void presentUpdateAlert(Gtk::Window* parent, const std::string& version, bool ready,
                        std::function<void(UpdateAlertResult)> answer);

}  // namespace mirl
