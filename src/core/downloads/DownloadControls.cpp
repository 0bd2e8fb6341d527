#include "core/downloads/DownloadControls.h"

#include "core/downloads/DownloadItem.h"

namespace mirl {

namespace {

bool savedWithFile(const DownloadItem& item) { return item.finished && item.destination.has_value(); }

}  // namespace

std::vector<DownloadControl> downloadControls(const DownloadItem& item, bool inWindow) {
    if (savedWithFile(item))
        return {{DownloadAction::open, MirlIcon::external, "open file", 12, !item.fileMissing},
                {DownloadAction::showInFolder, MirlIcon::folder, "show in the file manager", 12, !item.fileMissing}};
    if (item.isActive())
        return {{DownloadAction::pause, MirlIcon::pause, "pause download", 16, !item.starting},
                {DownloadAction::stop, MirlIcon::close, "stop download", 16, true}};
    if (!inWindow) return {};
    if (item.hasCompletedTransfer() && !item.saving)
        return {{DownloadAction::saveAgain, MirlIcon::download, "save again…", 16, true}};
    if (item.canResume())
        return {{DownloadAction::resume, MirlIcon::play, "resume download", 16, true},
                {DownloadAction::cancel, MirlIcon::close, "cancel download", 16, true}};
    if (item.canRestart()) return {{DownloadAction::restart, MirlIcon::reload, "restart download", 16, true}};
    return {};
}

std::vector<DownloadMenuItem> downloadMenu(const DownloadItem& item, bool inWindow) {
    std::vector<DownloadMenuItem> menu;
    if (savedWithFile(item)) {
        menu.push_back({DownloadAction::open, "open", !item.fileMissing, std::nullopt});
        menu.push_back({DownloadAction::showInFolder, "show in the file manager", !item.fileMissing, std::nullopt});
    } else {
        menu.push_back({DownloadAction::openWhenFinished, "open when finished", true, item.openWhenFinished});
        if (item.isActive()) {
            menu.push_back({DownloadAction::pause, "pause", !item.starting, std::nullopt});
            menu.push_back({DownloadAction::stop, "stop", true, std::nullopt});
        } else if (inWindow) {
            if (item.hasCompletedTransfer() && !item.saving)
                menu.push_back({DownloadAction::saveAgain, "save again…", true, std::nullopt});
            if (item.canResume()) menu.push_back({DownloadAction::resume, "resume", true, std::nullopt});
            if (item.canRestart()) menu.push_back({DownloadAction::restart, "restart", true, std::nullopt});
            if (item.canResume()) menu.push_back({DownloadAction::cancel, "cancel", true, std::nullopt});
        }
    }
    if (item.sourceURL) {
        menu.push_back({std::nullopt, "", true, std::nullopt});
        menu.push_back({DownloadAction::copyLink, "copy download link", true, std::nullopt});
    }
    if (!item.isActive()) {
        menu.push_back({std::nullopt, "", true, std::nullopt});
        menu.push_back({DownloadAction::remove, "remove from list", true, std::nullopt});
    }
    return menu;
}

std::string downloadSizeText(const DownloadItem& item) {
    const auto& statistics = item.statistics;
    if (item.finished)
        return statistics.totalBytes ? byteCountText(*statistics.totalBytes) : "file size unavailable";
    std::string text = statistics.transferText();
    if (item.isActive()) text += " · " + statistics.speedText();
    return text;
}

std::optional<std::string> downloadTimeText(const DownloadItem& item) {
    const auto& statistics = item.statistics;
    if (!(statistics.elapsed > 0)) return std::nullopt;
    std::string text = durationText(statistics.elapsed) + " elapsed";
    if (item.isActive()) {
        if (auto remaining = statistics.remainingSeconds())
            text += " · about " + durationText(*remaining) + " remaining";
        else
            text += " · estimating time remaining…";
    }
    return text;
}

}  // namespace mirl
