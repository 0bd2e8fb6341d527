#pragma once

#include <filesystem>
#include <functional>

#include "core/downloads/DownloadHost.h"

namespace mirl {

class BrowserApplication;
class DownloadDialogs;

// The application as its download manager sees it: the windows by id, the profiles' download
// permissions and the preference to ask. The interface layer adds the dialogs and the desktop's
// part (opening files, the clipboard).
class ApplicationDownloads final : public DownloadHost {
public:
    explicit ApplicationDownloads(BrowserApplication& application) : application_(application) {}

    // Who shows the questions; none while no window coordinator runs.
    DownloadDialogs* dialogs = nullptr;
    // Opens a file with the desktop's default application; shows a file in the file manager.
    std::function<void(const std::filesystem::path&)> openWithDesktop;
    std::function<void(const std::filesystem::path&)> showWithDesktop;
    // Tells a file's content type from its name and contents.
    std::function<std::string(const std::filesystem::path&)> contentType;

    std::shared_ptr<DownloadWindow> downloadWindow(const Uuid& windowID) override;
    bool hasProfile(const Uuid& profileID) const override;
    bool isPrivateProfile(const Uuid& profileID) const override;
    std::optional<bool> downloadPermission(const Uuid& profileID, const std::string& site) const override;
    void setDownloadPermission(bool allowed, const std::string& site, const Uuid& profileID) override;
    bool asksBeforeDownloading() const override;
    bool isApplicationActive() const override;
    DownloadDialogs* downloadDialogs() override;
    void openFile(const std::filesystem::path& file) override;
    void showInFileManager(const std::filesystem::path& file) override;
    void copyText(const std::string& text) override;

private:
    BrowserApplication& application_;
};

}  // namespace mirl
