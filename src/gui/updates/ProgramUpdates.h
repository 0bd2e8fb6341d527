#pragma once

#include <gtkmm/application.h>

#include <functional>
#include <memory>

namespace mirl {

class AppPaths;
class FolderUpdateInstaller;
class LegalAcceptance;
class MainQueue;
class SoftwareUpdateManager;
class UpdateStatusWindow;
class UserDefaults;

// The program's software updates as the desktop sees them: the manager and its updater over the
// program's feed, the status window, the alert, and the installer of this copy's own folder.
class ProgramUpdates {
public:
    ProgramUpdates(Glib::RefPtr<Gtk::Application> application, MainQueue& queue, UserDefaults& defaults,
                   const AppPaths& paths, LegalAcceptance& terms, std::function<void()> terminate);
    ~ProgramUpdates();

    SoftwareUpdateManager& manager() { return *manager_; }
    // Once the main loop has ended: starts the installed update in this process's place.
    void relaunchIfInstalled(char** argv);

    // The status window, made on first use (the toolkit is ready only once the program runs).
    UpdateStatusWindow& window();

private:
    class StatusWindowDriver;
    std::unique_ptr<UpdateStatusWindow> window_;
    std::unique_ptr<StatusWindowDriver> driver_;
    std::unique_ptr<FolderUpdateInstaller> installer_;
    std::unique_ptr<SoftwareUpdateManager> manager_;
};

}  // namespace mirl
