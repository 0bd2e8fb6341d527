#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/downloads/DownloadNames.h"

namespace mirl {

class DownloadWindow;

// A question of the downloads on screen; ending it answers it as a dismissal would.
class DownloadDialog {
public:
    virtual ~DownloadDialog() = default;
    virtual void end() = 0;
};

// The dialogs a download asks with, shown on a window: whether the site may download, and
// where the file goes. Each answers once.
class DownloadDialogs {
public:
    virtual ~DownloadDialogs() = default;
    // The answer: true allows, false blocks, none decides nothing ("not now", Escape, ended).
    virtual std::shared_ptr<DownloadDialog> askPermission(DownloadWindow& window, const DownloadPermissionAlert& alert,
                                                          std::function<void(std::optional<bool>)> answer) = 0;
    // Proposes `name` in the user's download folder; the answer is the chosen file, none when
    // the user cancelled.
    virtual std::shared_ptr<DownloadDialog> chooseDestination(
        DownloadWindow& window, const std::string& name,
        std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
};

}  // namespace mirl
