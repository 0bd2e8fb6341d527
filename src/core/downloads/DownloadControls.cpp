#include "core/downloads/DownloadControls.h"

namespace mirl {

namespace {

bool savedWithFile(const DownloadItem& item) { return item.finished && item.destination.has_value(); }

}  // namespace

std::vector<DownloadControl> downloadControls(const DownloadItem& item, bool inWindow) {
    if (savedWithFile(item))
        return {{DownloadAction::open, MirlIcon::external, "open file", 12, !item.fileMissing},
                {DownloadAction::showInFolder, MirlIcon::folder, "show in the file manager", 12, !item.fileMissing}};
    if (item.running)
        return {{DownloadAction::pause, MirlIcon::pause, "pause download", 16, !item.starting},
                {DownloadAction::stop, MirlIcon::close, "stop download", 16, true}};
    if (!inWindow || item.finished) return {};
    if (item.awaitingSave) return {{DownloadAction::saveAgain, MirlIcon::download, "save again…", 16, true}};
    if (item.canResume)
        return {{DownloadAction::resume, MirlIcon::play, "resume download", 16, true},
                {DownloadAction::cancel, MirlIcon::close, "cancel download", 16, true}};
    if (item.canRestart) return {{DownloadAction::restart, MirlIcon::reload, "restart download", 16, true}};
    return {};
}

std::vector<DownloadMenuItem> downloadMenu(const DownloadItem& item, bool inWindow) {
    std::vector<DownloadMenuItem> menu;
    if (savedWithFile(item)) {
        menu.push_back({DownloadAction::open, "open", !item.fileMissing});
        menu.push_back({DownloadAction::showInFolder, "show in the file manager", !item.fileMissing});
    } else {
        menu.push_back({DownloadAction::openWhenFinished, "open when finished", true});
        if (item.running) {
            menu.push_back({DownloadAction::pause, "pause", !item.starting});
            menu.push_back({DownloadAction::stop, "stop", true});
        } else if (inWindow && !item.finished) {
            if (item.awaitingSave) menu.push_back({DownloadAction::saveAgain, "save again…", true});
            if (item.canResume) menu.push_back({DownloadAction::resume, "resume", true});
            if (item.canRestart) menu.push_back({DownloadAction::restart, "restart", true});
            if (item.canResume) menu.push_back({DownloadAction::cancel, "cancel", true});
        }
    }
    if (item.sourceAddress) {
        menu.push_back({std::nullopt, "", true});
        menu.push_back({DownloadAction::copyLink, "copy download link", true});
    }
    if (!item.running) {
        menu.push_back({std::nullopt, "", true});
        menu.push_back({DownloadAction::remove, "remove from list", true});
    }
    return menu;
}

}  // namespace mirl
