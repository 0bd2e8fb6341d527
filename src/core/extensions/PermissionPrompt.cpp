/*
 * Turns an extension's permissions and site access into the text of a prompt, one line per entry.
 * permissionPromptText sorts the raw names and then passes each through permissionLabel, which
 * uses a fixed table and falls back to splitting the name into words. accessPromptText sorts its
 * entries and shows them unchanged. Both take their list by value, so the caller's order is kept,
 * and both keep duplicates.
 */
#include "core/extensions/PermissionPrompt.h"

#include <algorithm>
#include <map>

#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// Keys and labels are views of string literals, which live as long as the program, so the table
// copies no text.
const std::map<std::string_view, std::string_view>& permissionLabels() {
    static const std::map<std::string_view, std::string_view> labels = {
        {"storage", "save extension settings and data"},
        {"unlimitedStorage", "store extension data without a size limit"},
        {"tabs", "read open tab titles and addresses"},
        {"activeTab", "access the current tab when you use the extension"},
        {"tabCapture", "capture audio and video from a tab"},
        {"desktopCapture", "capture screen content with your permission"},
        {"scripting", "run scripts on permitted websites"},
        {"userScripts", "run user-provided scripts on permitted websites"},
        {"cookies", "read and change cookies on permitted websites"},
        {"history", "read and change browsing history"},
        {"bookmarks", "read and change bookmarks"},
        {"downloads", "start and manage downloads"},
        {"notifications", "show notifications"},
        {"clipboardRead", "read your clipboard"},
        {"clipboardWrite", "write to your clipboard"},
        {"webRequest", "observe requests on permitted websites"},
        {"webRequestBlocking", "block or change requests on permitted websites"},
        {"declarativeNetRequest", "filter network requests"},
        {"declarativeNetRequestWithHostAccess", "filter requests on permitted websites"},
        {"declarativeNetRequestFeedback", "read request-filtering activity"},
        {"contextMenus", "add items to website menus"},
        {"menus", "add items to website menus"},
        {"alarms", "schedule extension tasks"},
        {"fontSettings", "read and change font preferences"},
        {"privacy", "read and change privacy preferences"},
        {"nativeMessaging", "communicate with another app (not supported)"},
        {"geolocation", "request your location"},
        {"management", "read installed extensions"},
        {"offscreen", "run an extension page in the background"},
        {"idle", "detect idle activity"},
        {"webNavigation", "observe page navigation"},
        {"identity", "connect an extension account"},
        {"sidePanel", "show an extension side panel"},
    };
    return labels;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines only: there is none at the end, and an empty list gives an
        // empty text.
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

std::string permissionLabel(std::string_view permission) {
    auto found = permissionLabels().find(permission);
    if (found != permissionLabels().end()) return std::string(found->second);
    // A camel-case name becomes words.
    std::string words;
    for (std::size_t i = 0; i < permission.size(); ++i) {
        words += permission[i];
        // A space goes only between a lower-case and an upper-case ASCII letter: "pageCapture"
        // becomes "page capture", but "myURLThing" becomes "my urlthing". Lower-casing has to wait
        // until the end, because the split depends on the capitals.
        if (i + 1 < permission.size() && permission[i] >= 'a' && permission[i] <= 'z' &&
            permission[i + 1] >= 'A' && permission[i + 1] <= 'Z')
            words += ' ';
    }
    return lowercased(words);
}

std::string permissionPromptText(std::vector<std::string> permissions) {
    // Sorting comes before labelling, so the order follows the names: "alarms" stands before
    // "bookmarks", although "schedule extension tasks" would sort after "read and change
    // bookmarks".
    std::sort(permissions.begin(), permissions.end());
    // Two names can share a label: "contextMenus" and "menus" together give the same line twice.
    for (auto& permission : permissions) permission = permissionLabel(permission);
    return joinedLines(permissions);
}

std::string accessPromptText(std::vector<std::string> addressesOrPatterns) {
    std::sort(addressesOrPatterns.begin(), addressesOrPatterns.end());
    return joinedLines(addressesOrPatterns);
}

}  // namespace mirl
