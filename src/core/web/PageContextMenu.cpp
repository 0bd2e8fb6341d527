/*
 * Builds a page's context menu from the items the engine proposes and the browser's own commands.
 * Proposed items are filtered first, with those the browser replaces taken out, and the kept ones
 * lead the menu. Commands follow according to what was clicked and the tab's state. An engine
 * entry refers to its item by position in the proposed list, so that list must keep its order for
 * as long as the entries are used.
 */
#include "core/web/PageContextMenu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace mirl {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII titles can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool contains(const std::string& text, std::string_view fragment) { return text.find(fragment) != std::string::npos; }

// True also means the address is present, so callers dereference it after this test. The scheme is
// compared as written, in lower case.
bool isWeb(const std::optional<std::string>& address) {
    if (!address) return false;
    auto colon = address->find(':');
    if (colon == std::string::npos) return false;
    std::string_view scheme(address->data(), colon);
    return scheme == "http" || scheme == "https";
}

constexpr std::array removedIdentifiers{
    "WKMenuItemIdentifierOpenLinkInNewWindow", "WKMenuItemIdentifierOpenLinkInNewTab",
    "WKMenuItemIdentifierOpenImageInNewWindow", "WKMenuItemIdentifierOpenMediaInNewWindow",
    "WKMenuItemIdentifierDownloadLinkedFile",  "WKMenuItemIdentifierCopyLink",
    "WKMenuItemIdentifierReload",              "WKMenuItemIdentifierGoBack",
    "WKMenuItemIdentifierGoForward",           "WKMenuItemIdentifierSearchWeb",
    "WKMenuItemIdentifierInspectElement",
};
// Looked for anywhere in a lowercased action name, so entries here must be lower case. The
// identifiers above are compared whole and keep their case.
constexpr std::array removedActionFragments{"search",  "openlinkinnewwindow", "openlinkinnewtab",
                                            "openimageinnewwindow", "openmediainnewwindow", "reload",
                                            "goback",  "goforward"};
constexpr std::array removedTitleFragments{"search with", "search the web"};

bool anyTitleContains(const std::vector<ProposedMenuItem>& items, std::initializer_list<std::string_view> fragments) {
    return std::any_of(items.begin(), items.end(), [&](const ProposedMenuItem& item) {
        std::string title = lowered(item.title);
        return std::any_of(fragments.begin(), fragments.end(), [&](auto f) { return contains(title, f); });
    });
}

}  // namespace

// One matching test is enough to remove an item; action and title catch items whose identifier is
// not in the list.
bool removesProposedItem(const ProposedMenuItem& item) {
    std::string action = lowered(item.actionName);
    if (std::find(removedIdentifiers.begin(), removedIdentifiers.end(), item.identifier) != removedIdentifiers.end())
        return true;
    for (auto fragment : removedActionFragments)
        if (contains(action, fragment)) return true;
    std::string title = lowered(item.title);
    for (auto fragment : removedTitleFragments)
        if (contains(title, fragment)) return true;
    return false;
}

std::vector<PageMenuEntry> buildPageContextMenu(const std::vector<ProposedMenuItem>& proposed,
                                                const ContextMenuElement& element, const ContextMenuTab& tab,
                                                const std::optional<std::string>& selectedText) {
    using Kind = PageMenuEntry::Kind;
    using C = PageMenuCommand;
    std::vector<PageMenuEntry> menu;
    std::vector<PageMenuEntry> reruns;
    // A given selection wins even when it is empty, and then no search or translate entry is
    // added.
    std::string text = selectedText ? *selectedText : element.lookupText;

    for (std::size_t i = 0; i < proposed.size(); ++i) {
        const auto& item = proposed[i];
        std::string action = lowered(item.actionName);
        std::optional<std::string> windowURL;
        if (contains(action, "openimageinnewwindow") || item.identifier == "WKMenuItemIdentifierOpenImageInNewWindow")
            windowURL = element.imageURL;
        else if (contains(action, "openmediainnewwindow") ||
                 item.identifier == "WKMenuItemIdentifierOpenMediaInNewWindow")
            windowURL = element.mediaURL;
        // The filter below removes the engine's new-window items, and the commands further down
        // replace them only for http and https. For another address, such as a "blob:" image, the
        // engine's item is kept as a rerun with the address as its argument.
        if (windowURL && !isWeb(windowURL) && !item.actionName.empty())
            reruns.push_back({Kind::engineItem, i, lowered(item.title), true, C::engineWindowItem, *windowURL});
        // Kept items all carry C::reload, as the separator does, so an entry's kind must be looked
        // at before its command.
        if (!removesProposedItem(item)) menu.push_back({Kind::engineItem, i, lowered(item.title), true, C::reload, {}});
    }
    // Reruns go after all the kept items, whatever their place in the proposed list.
    menu.insert(menu.end(), reruns.begin(), reruns.end());
    if (!menu.empty()) menu.push_back({Kind::separator, 0, {}, false, C::reload, {}});

    auto add = [&](const char* title, PageMenuCommand command, std::string argument = {}, bool enabled = true) {
        menu.push_back({Kind::command, 0, title, enabled, command, std::move(argument)});
    };
    if (isWeb(element.linkURL)) {
        add("open link in new tab", C::openLinkInNewTab, *element.linkURL);
        add("open link in new window", C::openLinkInNewWindow, *element.linkURL);
        add("copy link", C::copyLink, *element.linkURL);
        add("download linked file", C::downloadLinkedFile, *element.linkURL);
    }
    if (element.selected && !text.empty()) {
        add("search with Google", C::searchWithGoogle, text);
        add("translate selection…", C::translateSelection, text);
    }
    if (isWeb(element.imageURL)) {
        add("open image in new tab", C::openImageInNewTab, *element.imageURL);
        add("open image in new window", C::openImageInNewWindow, *element.imageURL);
        // The engine's download item is not among the removed identifiers, so adding another would
        // offer the same action twice.
        bool engineDownloads = std::any_of(proposed.begin(), proposed.end(), [](const ProposedMenuItem& item) {
            return item.identifier == "WKMenuItemIdentifierDownloadImage";
        });
        if (!engineDownloads) add("download image", C::downloadImage, *element.imageURL);
    }
    if (isWeb(element.mediaURL)) {
        add("open media in new tab", C::openMediaInNewTab, *element.mediaURL);
        add("open media in new window", C::openMediaInNewWindow, *element.mediaURL);
    }
    // Needs a media address but not a web one, so "blob:" media gets this entry too. It is left
    // out when the engine already proposes it under either spelling.
    if (element.mediaURL && tab.pictureInPictureAvailable &&
        !anyTitleContains(proposed, {"picture in picture", "picture-in-picture"}))
        add("picture in picture", C::pictureInPicture, *element.mediaURL);
    // Page commands are left out over a link or a selection. The test is for a link of whatever
    // scheme, so "mailto:" hides them too, while a plain image keeps them.
    if (!element.linkURL && !element.selected) {
        if (!anyTitleContains(proposed, {"full screen", "fullscreen"}))
            add(tab.windowInFullScreen ? "exit full screen" : "enter full screen", C::toggleFullScreen);
        // Back, forward and save stay in the menu when they can't be used, only disabled, so the
        // entries around them keep their places.
        add("back", C::back, {}, tab.canGoBack);
        add("forward", C::forward, {}, tab.canGoForward);
        add("reload", C::reload);
        add("save as…", C::saveAs, {}, !tab.loading && tab.hasURL);
        add("print…", C::print);
        add("view page source", C::viewPageSource);
    }
    if (tab.inspectable) add("inspect", C::inspect);
    return menu;
}

}  // namespace mirl
