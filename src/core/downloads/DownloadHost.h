#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

class DownloadDialogs;
class DownloadWindow;

// The application as the download manager sees it: its windows, its profiles' download
// permissions, the preference to ask, and the desktop's part (dialogs, opening files).
class DownloadHost {
public:
    virtual ~DownloadHost() = default;

    // The window with that id, while it exists.
    virtual std::shared_ptr<DownloadWindow> downloadWindow(const Uuid& windowID) = 0;
    virtual bool hasProfile(const Uuid& profileID) const = 0;
    virtual bool isPrivateProfile(const Uuid& profileID) const = 0;
    // The profile's stored choice for a site: true allows, false blocks, none asks.
    virtual std::optional<bool> downloadPermission(const Uuid& profileID, const std::string& site) const = 0;
    // Stores the choice in the profile and schedules the session save.
    virtual void setDownloadPermission(bool allowed, const std::string& site, const Uuid& profileID) = 0;
    // "ask before downloading from a new site".
    virtual bool asksBeforeDownloading() const = 0;
    // One of the program's windows has the focus.
    virtual bool isApplicationActive() const = 0;
    // Who shows the questions; none while there is no window coordinator.
    virtual DownloadDialogs* downloadDialogs() = 0;
    // Opens a saved file with its default application, or shows it in the file manager when it
    // would run something; shows a file in the file manager.
    virtual void openFile(const std::filesystem::path& file) = 0;
    virtual void showInFileManager(const std::filesystem::path& file) = 0;
    // Puts text on the clipboard.
    virtual void copyText(const std::string& text) = 0;
};

}  // namespace mirl
