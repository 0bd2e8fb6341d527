#pragma once

#include <gtkmm/window.h>

#include <filesystem>
#include <functional>

#include "core/base/Uuid.h"
#include "core/downloads/DownloadDialogs.h"

namespace mirl {

// The download questions on the desktop: the permission alert (Escape answers "not now") and
// the desktop's save dialog in the user's download folder, each modal for the download's
// window. The caller queues them among the window's sheets.
class GtkDownloadDialogs final : public DownloadDialogs {
public:
    using WindowLookup = std::function<Gtk::Window*(const Uuid& windowID)>;
    explicit GtkDownloadDialogs(WindowLookup lookup) : lookup_(std::move(lookup)) {}

    std::shared_ptr<DownloadDialog> askPermission(DownloadWindow& window, const DownloadPermissionAlert& alert,
                                                  std::function<void(std::optional<bool>)> answer) override;
    std::shared_ptr<DownloadDialog> chooseDestination(
        DownloadWindow& window, const std::string& name,
        std::function<void(std::optional<std::filesystem::path>)> answer) override;

    // Replaces the save dialog with an answer of the caller's (tests drive the program so).
    std::function<std::optional<std::filesystem::path>(const std::string& name)> chooseInstead;

    // The user's download folder (XDG), where the save dialog starts.
    static std::filesystem::path downloadFolder();

private:
    WindowLookup lookup_;
};

}  // namespace mirl
