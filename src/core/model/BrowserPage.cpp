/*
 * Maps the built-in pages to their texts and internal addresses, and turns such addresses back
 * into pages. Two constant tables feed everything: one holds title, host and summary for display
 * and addresses, the other the raw values used for text and JSON conversion. The address parser
 * rejects anything beyond a bare scheme and host before it looks the host up. The string overload
 * parses first and then hands over to the Url overload.
 */
#include "core/model/BrowserPage.h"

#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

struct PageInfo {
    BrowserPage page;
    const char* rawValue;
    const char* title;
    const char* host;
    const char* summary;
};

// The web row has to stay first, because info() falls back to the first row. A page added to the
// enum needs a row here and one in pageTexts.
const PageInfo pages[] = {
    {BrowserPage::web, "web", "start page", "new-tab", "your start page"},
    {BrowserPage::ask, "ask", "ask mirl", "ask", "web answers with sources"},
    {BrowserPage::history, "history", "history", "history", "visits and browsing data"},
    {BrowserPage::downloads, "downloads", "downloads", "downloads", "saved and interrupted transfers"},
    {BrowserPage::favorites, "favorites", "bookmarks", "bookmarks", "saved websites"},
    {BrowserPage::cookies, "cookies", "cookies", "cookies", "cookies in this profile"},
    {BrowserPage::settings, "settings", "settings", "settings", "browser preferences"},
    {BrowserPage::extensions, "extensions", "extensions", "extensions", "installed extensions"},
    {BrowserPage::profiles, "profiles", "profiles", "profiles", "names, icons and workspaces"},
    {BrowserPage::about, "about", "about", "about", "mirl and system information"},
};

// These texts are what JSON stores, so renaming one makes values saved earlier unreadable. Keep
// them equal to the rawValue column above, which the address parser compares with.
const EnumText<BrowserPage> pageTexts[] = {
    {BrowserPage::web, "web"},
    {BrowserPage::ask, "ask"},
    {BrowserPage::history, "history"},
    {BrowserPage::downloads, "downloads"},
    {BrowserPage::favorites, "favorites"},
    {BrowserPage::cookies, "cookies"},
    {BrowserPage::settings, "settings"},
    {BrowserPage::extensions, "extensions"},
    {BrowserPage::profiles, "profiles"},
    {BrowserPage::about, "about"},
};

const PageInfo& info(BrowserPage page) {
    for (const auto& entry : pages)
        if (entry.page == page) return entry;
    return pages[0];
}

}  // namespace

std::optional<std::string> settingsSection(BrowserPage page) {
    switch (page) {
        case BrowserPage::settings:
            return "general";
        case BrowserPage::extensions:
            return "extensions";
        case BrowserPage::profiles:
            return "profiles";
        default:
            return std::nullopt;
    }
}

const char* toString(BrowserPage page) { return enumToText(pageTexts, page); }
std::optional<BrowserPage> browserPageFromString(std::string_view rawValue) {
    return enumFromText(pageTexts, rawValue);
}
const std::vector<BrowserPage>& allBrowserPages() {
    static const auto all = enumCases(pageTexts);
    return all;
}

const char* title(BrowserPage page) { return info(page).title; }
const char* summary(BrowserPage page) { return info(page).summary; }
std::string address(BrowserPage page) { return std::string("mirl://") + info(page).host; }

std::optional<BrowserPage> browserPageFromInternalURL(const Url& url) {
    // The scheme test comes first, so ordinary web addresses leave here before any other part is
    // examined.
    if (!url.scheme() || asciiLowercased(*url.scheme()) != "mirl") return std::nullopt;
    if (url.hasUserInfo() || url.port()) return std::nullopt;
    if (!url.path().empty() && url.path() != "/") return std::nullopt;
    if (url.query() || url.fragment() || !url.host()) return std::nullopt;
    std::string host = asciiLowercased(*url.host());
    // These two hosts differ from their pages' raw values, so the loop below would not find them.
    if (host == "new-tab") return BrowserPage::web;
    if (host == "bookmarks") return BrowserPage::favorites;
    for (const auto& entry : pages)
        if (entry.page != BrowserPage::web && host == entry.rawValue) return entry.page;
    return std::nullopt;
}

std::optional<BrowserPage> browserPageFromInternalURL(std::string_view address) {
    auto url = Url::parse(address);
    if (!url) return std::nullopt;
    return browserPageFromInternalURL(*url);
}

void toJson(JsonWriter& out, BrowserPage value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, BrowserPage& out) { fromJsonEnum(in, pageTexts, out); }

}  // namespace mirl
