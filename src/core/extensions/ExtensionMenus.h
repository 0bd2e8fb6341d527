#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionSideFile.h"

namespace mirl {

// Where a page's context menu was opened, as extensions' menu items filter it.
struct MenuContext {
    std::string pageURL;
    // The frame's address where the click was in a frame; empty in the main frame.
    std::string frameURL;
    std::optional<std::string> linkURL;
    // The image's or the media's address, with its kind: "image", "video" or "audio".
    std::optional<std::string> srcURL;
    std::string mediaType;
    // The selected text, when the click was on a selection.
    std::optional<std::string> selectionText;
    bool editable = false;
};

// One item an extension added to the page's context menu.
struct ExtensionMenuItem {
    // The item's id as the extension gave it: text or a number.
    JsonValue id;
    std::optional<JsonValue> parentId;
    // "normal", "checkbox", "radio" or "separator".
    std::string type = "normal";
    std::string title;
    std::vector<std::string> contexts{"page"};
    std::optional<std::vector<std::string>> documentUrlPatterns;
    std::optional<std::vector<std::string>> targetUrlPatterns;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
};

// One item as the menu shows it now, with the items under it.
struct ShownMenuItem {
    JsonValue id;
    std::string type;
    std::string title;
    bool checked = false;
    bool enabled = true;
    std::vector<ShownMenuItem> children;
};

// The items of one loaded extension, in the order they were made; kept in a file of its record's
// folder when given, so an extension that makes them once, when installed, finds them again.
class ExtensionMenuItems {
public:
    // Reads `file` when given; a file that can't be read is set aside and the extension starts
    // with none; `problem` hears that, or that a click's change couldn't be written down.
    explicit ExtensionMenuItems(std::optional<std::filesystem::path> file = std::nullopt,
                                SideFileProblem problem = {});

    // Performs "contextMenus.create" (the properties, with the id the page chose), "update" (the
    // id and properties), "remove" (the id, with the items under it) or "removeAll". Throws
    // ExtensionCallError with the documented texts; nothing changes then.
    void perform(const std::string& api, const JsonValue& args);

    const std::vector<ExtensionMenuItem>& items() const { return items_; }
    const ExtensionMenuItem* find(const JsonValue& id) const;
    // A click on a checkbox turns it; on a radio item, selects it in its run of radio items.
    void clicked(const JsonValue& id);

private:
    void keep(const std::vector<ExtensionMenuItem>& items);

    std::optional<std::filesystem::path> file_;
    SideFileProblem problem_;
    std::vector<ExtensionMenuItem> items_;
};

// Whether the browser keeps an extension's items over a restart: for a service worker or an event
// page (version 2's "persistent": false), which make them once, when installed; a background page
// that stays makes them each time it starts.
bool keepsMenuItems(const JsonValue& manifest);
// How an extension's items go into the page's menu: the one item it shows as it is, more under an
// item named after the extension.
std::optional<ShownMenuItem> extensionMenuEntry(const std::string& extensionName,
                                                std::vector<ShownMenuItem> items);

// The contexts a click has: "all", then "link", "image", "video", "audio", "editable",
// "selection" and "frame" as they hold, or "page" when none of these does.
std::vector<std::string> menuContexts(const MenuContext& context);
// The items the menu shows for `context`, nested under their parents; "%s" in a title is the
// selection (cut to 50 characters).
std::vector<ShownMenuItem> shownMenuItems(const std::vector<ExtensionMenuItem>& items,
                                          const MenuContext& context);
// What the extension's onClicked hears of a click on `item` (its state before the click).
JsonValue menuClickInfo(const ExtensionMenuItem& item, const MenuContext& context);
// What an extension's menus.onShown hears when the menu opens with `shown` of its items (every
// id, those in submenus too): the contexts and, where it may read the page (`readsPage`), the
// addresses and the selection.
JsonValue menuShownInfo(const std::vector<ShownMenuItem>& shown, const MenuContext& context, bool readsPage);

}  // namespace mirl
