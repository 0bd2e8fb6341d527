#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/downloads/DownloadItem.h"
#include "core/icons/MirlIcon.h"
#include "core/model/BrowserPage.h"
#include "core/model/Profile.h"

namespace mirl {

// The sections of the sidebar's tray, in the picker's order.
enum class TraySection { downloads, history, favorites, more };
inline constexpr TraySection allTraySections[] = {TraySection::downloads, TraySection::history,
                                                  TraySection::favorites, TraySection::more};
std::string toString(TraySection section);
std::optional<TraySection> traySectionFromString(std::string_view raw);
MirlIcon traySectionIcon(TraySection section);
// The page the section's footer opens; "more" opens the About page.
BrowserPage traySectionPage(TraySection section);

// A row of the tray's history or favourites: what it shows and the address it opens.
struct TrayLinkRow {
    Uuid id;
    std::string title;
    std::string subtitle;
    std::string help;
    std::string address;
    bool operator==(const TrayLinkRow&) const = default;
};

// What a section's body shows: up to three rows, or an empty state.
struct TrayBody {
    std::vector<Uuid> downloads;
    std::vector<TrayLinkRow> links;
    std::optional<std::pair<std::string, std::string>> empty;
    bool operator==(const TrayBody&) const = default;
};
TrayBody trayBody(TraySection section, const Profile& profile, const std::vector<std::shared_ptr<DownloadItem>>& downloads);

// The second line of a tray download row: a progress bar while the download runs or waits
// without an error, else a text ("saved", "deleted" or the error).
struct TrayDownloadStatus {
    std::optional<double> progress;
    std::string text;
    bool operator==(const TrayDownloadStatus&) const = default;
};
TrayDownloadStatus trayDownloadStatus(const DownloadItem& item);
// The help tag of a row's progress bar: what arrived, the speed and the time left, as the
// downloads page says them; none while the row shows a status word.
std::optional<std::string> trayDownloadHelp(const DownloadItem& item);

// The tray's footer: its text and help tag ("all history", "open full history view").
struct TrayFooter {
    std::string text;
    std::optional<std::string> help;
    bool operator==(const TrayFooter&) const = default;
};
TrayFooter trayFooter(TraySection section);

// The section picker: the width of a segment and where the indicator stands for a picker
// `width` points wide, the selected index (between two while the indicator slides) and a
// running swipe.
double traySegmentWidth(double width);
double trayIndicatorX(double width, double index, double swipeOffset);
// The section a key picks in the focused picker; none for keys it leaves alone.
enum class TrayKey { left, right, home, end };
TraySection traySectionForKey(TraySection current, TrayKey key);

// A text without its "https://" or "http://" prefix (in any case); the rest keeps its case. Tray
// rows and hover cards show bare addresses so.
std::string withoutSchemePrefix(std::string_view text);

}  // namespace mirl
