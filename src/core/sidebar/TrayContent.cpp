/*
 * Turns a profile, its downloads and the chosen section into the values the sidebar tray shows:
 * body rows or an empty state, footer, icon, and the page to open. It also does the section
 * picker's geometry and key handling. Sections are named through one function, which parsing and
 * the footer both reuse, so the texts cannot drift apart.
 */
#include "core/sidebar/TrayContent.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/downloads/DownloadControls.h"

namespace mirl {

namespace {

constexpr std::size_t rowLimit = 3;

TrayLinkRow linkRow(const Uuid& id, const std::string& title, const std::string& address) {
    TrayLinkRow row;
    row.id = id;
    row.address = address;
    row.help = withoutSchemePrefix(address);
    // A visit or favourite without a title shows its address instead, also without the scheme.
    row.title = withoutSchemePrefix(title.empty() ? address : title);
    auto url = Url::parse(address);
    // Falls back to the bare address when it does not parse or has no host, so the subtitle is not
    // left blank for such addresses.
    row.subtitle = url && url->host() && !url->host()->empty() ? *url->host() : row.help;
    return row;
}

}  // namespace

std::string toString(TraySection section) {
    switch (section) {
        case TraySection::downloads: return "downloads";
        case TraySection::history: return "history";
        case TraySection::favorites: return "favorites";
        case TraySection::more: return "more";
    }
    return "downloads";
}

// Compares against toString() for each section, so the match is exact and case-sensitive; anything
// else gives none.
std::optional<TraySection> traySectionFromString(std::string_view raw) {
    for (auto section : allTraySections)
        if (toString(section) == raw) return section;
    return std::nullopt;
}

MirlIcon traySectionIcon(TraySection section) {
    switch (section) {
        case TraySection::downloads: return MirlIcon::download;
        case TraySection::history: return MirlIcon::history;
        case TraySection::favorites: return MirlIcon::favorite;
        case TraySection::more: return MirlIcon::more;
    }
    return MirlIcon::more;
}

BrowserPage traySectionPage(TraySection section) {
    switch (section) {
        case TraySection::downloads: return BrowserPage::downloads;
        case TraySection::history: return BrowserPage::history;
        case TraySection::favorites: return BrowserPage::favorites;
        case TraySection::more: return BrowserPage::about;
    }
    return BrowserPage::about;
}

// The 6 points at the edges (3 each side) and three gaps of 2 come off before dividing by four: a
// width of 300 gives 72. Widths under 12 give 0 rather than a negative size.
double traySegmentWidth(double width) { return std::max(0.0, (width - 6 - 6) * 0.25); }

// At width 300 a step is 74, so index 1 stands at 77 and index 3 at 225, ending 3 points short of
// the edge. The clamp keeps a swipe from carrying the indicator past the first or last segment.
double trayIndicatorX(double width, double index, double swipeOffset) {
    const double step = traySegmentWidth(width) + 2;
    return 3 + std::clamp(step * index + swipeOffset, 0.0, step * 3);
}

// Relies on the enum's values matching positions in allTraySections. Left at the first section and
// right at the last stay put instead of wrapping round.
TraySection traySectionForKey(TraySection current, TrayKey key) {
    int index = static_cast<int>(current);
    switch (key) {
        case TrayKey::home: index = 0; break;
        case TrayKey::end: index = 3; break;
        case TrayKey::right: ++index; break;
        case TrayKey::left: --index; break;
    }
    return allTraySections[std::clamp(index, 0, 3)];
}

// Strips one prefix at most: the function returns at the first match.
std::string withoutSchemePrefix(std::string_view text) {
    for (std::string_view scheme : {"https://", "http://"})
        if (startsWithIgnoringAsciiCase(text, scheme)) return std::string(text.substr(scheme.size()));
    return std::string(text);
}

TrayBody trayBody(TraySection section, const Profile& profile, const std::vector<std::shared_ptr<DownloadItem>>& downloads) {
    TrayBody body;
    switch (section) {
        case TraySection::downloads:
            // The profile test comes before the limit, so other profiles' downloads take no room;
            // the rows keep the order of the list passed in.
            for (const auto& item : downloads)
                if (item->profileID == profile.id && body.downloads.size() < rowLimit) body.downloads.push_back(item->id);
            if (body.downloads.empty()) body.empty = {"no recent downloads", "transfers in this profile appear here."};
            break;
        case TraySection::history:
            // A private profile's history is not read at all, so the tray shows the private text
            // whatever the list holds.
            if (!profile.privateMode)
                for (const auto& visit : profile.history) {
                    if (body.links.size() == rowLimit) break;
                    body.links.push_back(linkRow(visit.id, visit.title, visit.address));
                }
            if (body.links.empty())
                body.empty = profile.privateMode
                                 ? std::pair<std::string, std::string>{"private visits stay private",
                                                                       "history isn’t saved in this session."}
                                 : std::pair<std::string, std::string>{"no recent visits", "pages you visit appear here."};
            break;
        case TraySection::favorites:
            for (const auto& favorite : profile.favorites) {
                if (body.links.size() == rowLimit) break;
                // Favourites inside a folder are skipped and do not count towards the limit.
                if (!favorite.folderID) body.links.push_back(linkRow(favorite.id, favorite.title, favorite.address));
            }
            if (body.links.empty()) body.empty = {"no favorites yet", "save a site with Ctrl+D."};
            break;
        case TraySection::more:
            // This section has neither rows nor an empty text; its body stays blank.
            break;
    }
    return body;
}

TrayFooter trayFooter(TraySection section) {
    if (section == TraySection::more) return {"about mirl", std::nullopt};
    const auto raw = toString(section);
    return {"all " + raw, "open full " + raw + " view"};
}

TrayDownloadStatus trayDownloadStatus(const DownloadItem& item) {
    // Finished is tested before the error, so a finished item shows its status text even if an
    // error is set. The fraction is clamped to keep the bar within its ends.
    if (item.finished) return {std::nullopt, item.statusText()};
    if (item.error) return {std::nullopt, *item.error};
    return {std::clamp(item.fraction, 0.0, 1.0), ""};
}

std::optional<std::string> trayDownloadHelp(const DownloadItem& item) {
    // Asks trayDownloadStatus() so that the help exists exactly when the progress bar does.
    if (trayDownloadStatus(item).progress == std::nullopt) return std::nullopt;
    std::string help = downloadSizeText(item);
    // The time goes on a second line, left out when there is none to tell.
    if (auto time = downloadTimeText(item)) help += "\n" + *time;
    return help;
}

}  // namespace mirl
