#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirl {

// One item of the menu the engine proposes for a right click in a page.
struct ProposedMenuItem {
    // The engine's name for the item's command ("WKMenuItemIdentifierCopyLink"); empty when none.
    std::string identifier;
    // The item's action name; empty when none.
    std::string actionName;
    std::string title;
};

// What lies under the pointer.
struct ContextMenuElement {
    std::optional<std::string> linkURL;
    std::optional<std::string> imageURL;
    std::optional<std::string> mediaURL;
    // The word the engine would look up there.
    std::string lookupText;
    // The click was on selected text.
    bool selected = false;
};

// The tab's state the page group depends on.
struct ContextMenuTab {
    bool canGoBack = false;
    bool canGoForward = false;
    bool loading = false;
    bool hasURL = false;
    bool inspectable = false;
    bool windowInFullScreen = false;
    // The platform can show a video in picture in picture.
    bool pictureInPictureAvailable = false;
};

enum class PageMenuCommand {
    // Runs the engine's own item `keptIndex` refers to, for `argument` (its window address).
    engineWindowItem,
    openLinkInNewTab,
    openLinkInNewWindow,
    copyLink,
    downloadLinkedFile,
    searchWithGoogle,
    translateSelection,
    openImageInNewTab,
    openImageInNewWindow,
    downloadImage,
    openMediaInNewTab,
    openMediaInNewWindow,
    pictureInPicture,
    toggleFullScreen,
    back,
    forward,
    reload,
    saveAs,
    print,
    viewPageSource,
    inspect,
};

// One entry of the finished menu: an engine item kept as it is, the separator, or ours.
struct PageMenuEntry {
    enum class Kind { engineItem, separator, command };
    Kind kind = Kind::command;
    // The proposed item an engine entry keeps or re-runs.
    std::size_t proposedIndex = 0;
    std::string title;
    bool enabled = true;
    PageMenuCommand command = PageMenuCommand::reload;
    // The address or text the command acts on.
    std::string argument;
    bool operator==(const PageMenuEntry&) const = default;
};

// The menu to show: the engine's items without those that navigate, open windows, search or
// inspect on its own terms (its items for addresses that aren't web pages come again at the end
// of its group, run by the engine), one separator, then the browser's groups for the link, the
// selection, the image, the media and the page. `selectedText` is the page's selection when it
// was fetched.
std::vector<PageMenuEntry> buildPageContextMenu(const std::vector<ProposedMenuItem>& proposed,
                                                const ContextMenuElement& element, const ContextMenuTab& tab,
                                                const std::optional<std::string>& selectedText);

// Whether the engine's item is one the browser takes out.
bool removesProposedItem(const ProposedMenuItem& item);

}  // namespace mirl
