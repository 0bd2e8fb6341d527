#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/icons/MirlIcon.h"

namespace mirl {

class DownloadItem;

// What the controls and the menu of a download can do to it.
enum class DownloadAction {
    open,
    showInFolder,
    pause,
    stop,
    saveAgain,
    resume,
    cancel,
    restart,
    openWhenFinished,
    copyLink,
    remove,
};

// One icon button of a download's controls.
struct DownloadControl {
    DownloadAction action;
    MirlIcon icon;
    std::string label;
    int size = 16;
    bool enabled = true;
    bool operator==(const DownloadControl&) const = default;
};

// The buttons beside a download, by its state: open and show once saved, pause and stop while
// it runs, else (in a window) what brings a stopped one back. `inWindow`: the controls stand
// in a browser window, which can save again, resume or restart.
std::vector<DownloadControl> downloadControls(const DownloadItem& item, bool inWindow);

// One item of a download's context menu; none is a divider. `checked` is the state of the
// "open when finished" toggle.
struct DownloadMenuItem {
    std::optional<DownloadAction> action;
    std::string title;
    bool enabled = true;
    std::optional<bool> checked;
    bool operator==(const DownloadMenuItem&) const = default;
};
std::vector<DownloadMenuItem> downloadMenu(const DownloadItem& item, bool inWindow);

// The detail lines of a download card: its sizes ("1.2 MB of 3.4 MB · 300 kB/s") and its
// times ("3m 5s elapsed · about 1m 2s remaining"); the time line is none while nothing has
// elapsed.
std::string downloadSizeText(const DownloadItem& item);
std::optional<std::string> downloadTimeText(const DownloadItem& item);

}  // namespace mirl
