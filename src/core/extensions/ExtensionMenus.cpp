/*
 * Keeps the context menu items of an extension and works out which of them a click shows. Calls
 * arrive in ExtensionMenuItems::perform, which checks them with apply and changes a copy of the
 * list that replaces the old one once it is written down. For a menu, shownMenuItems turns the
 * flat list into a tree by parent ids, and extensionMenuEntry makes that a single entry. When an
 * item is clicked, menuClickInfo must run before clicked, because it works out the new checked
 * state from the old one.
 */
#include "core/extensions/ExtensionMenus.h"

#include <algorithm>
#include <functional>

#include "core/base/AtomicFile.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionMatchPattern.h"

namespace mirl {

namespace {

// The last four and "launcher" are accepted and kept, but menuContexts doesn't add them, so an
// item with only these stays out of the page's menu.
const char* const knownContexts[] = {"all",   "page",  "frame", "selection", "link",           "editable",
                                     "image", "video", "audio", "launcher",  "browser_action", "page_action",
                                     "action"};
const char* const knownTypes[] = {"normal", "checkbox", "radio", "separator"};
constexpr std::size_t selectionInTitle = 50;

// The id as the documented texts show it.
std::string idText(const JsonValue& id) { return id.isString() ? id.asString() : writeJson(id); }

bool sameID(const JsonValue& a, const JsonValue& b) { return a == b; }

std::vector<std::string> texts(const JsonValue& value, const char* name) {
    if (!value.isArray()) throw ExtensionCallError(std::string("Invalid value for ") + name + ".");
    std::vector<std::string> list;
    for (const auto& entry : value.asArray()) {
        if (!entry.isString()) throw ExtensionCallError(std::string("Invalid value for ") + name + ".");
        list.push_back(entry.asString());
    }
    return list;
}

// Parses each pattern only to refuse bad ones early; the text is what is kept, and anyMatches
// parses it again.
std::vector<std::string> patterns(const JsonValue& value, const char* name) {
    auto list = texts(value, name);
    for (const auto& pattern : list)
        if (!ExtensionMatchPattern::parse(pattern))
            throw ExtensionCallError("Invalid url pattern '" + pattern + "'");
    return list;
}

bool boolean(const JsonValue& value, const char* name) {
    if (!value.isBool()) throw ExtensionCallError(std::string("Invalid value for ") + name + ".");
    return value.asBool();
}

// Applies the properties of a create or update call to `item`.
void apply(ExtensionMenuItem& item, const JsonValue& properties) {
    // Writes into `item` as it goes and may throw halfway, so callers pass an item they can throw
    // away: perform one in its copied list, readItems a local one.
    if (!properties.isObject()) throw ExtensionCallError("Invalid value for createProperties.");
    for (const auto& [key, value] : properties.asObject()) {
        // Null means not given, so an update can't clear a value with it: a null parentId leaves
        // the item under its parent. Keys not named below are passed over.
        if (value.isNull()) continue;
        if (key == "type") {
            if (!value.isString() || std::find(std::begin(knownTypes), std::end(knownTypes),
                                               value.asString()) == std::end(knownTypes))
                throw ExtensionCallError("Invalid value for type.");
            item.type = value.asString();
        } else if (key == "title") {
            if (!value.isString()) throw ExtensionCallError("Invalid value for title.");
            item.title = value.asString();
        } else if (key == "contexts") {
            // A single text counts as a list of one: "link" is the same as ["link"].
            auto list =
                value.isString() ? std::vector<std::string>{value.asString()} : texts(value, "contexts");
            for (const auto& context : list)
                if (std::find(std::begin(knownContexts), std::end(knownContexts), context) ==
                    std::end(knownContexts))
                    throw ExtensionCallError("Invalid value for contexts.");
            if (list.empty()) throw ExtensionCallError("Invalid value for contexts.");
            item.contexts = std::move(list);
        } else if (key == "documentUrlPatterns") {
            item.documentUrlPatterns = patterns(value, "documentUrlPatterns");
        } else if (key == "targetUrlPatterns") {
            item.targetUrlPatterns = patterns(value, "targetUrlPatterns");
        } else if (key == "checked") {
            item.checked = boolean(value, "checked");
        } else if (key == "enabled") {
            item.enabled = boolean(value, "enabled");
        } else if (key == "visible") {
            item.visible = boolean(value, "visible");
        } else if (key == "parentId") {
            if (!value.isString() && !value.isInteger())
                throw ExtensionCallError("Invalid value for parentId.");
            item.parentId = value;
        }
    }
    // Checked after the loop because the keys come in any order and an update may bring only some
    // of them. Turning a checked checkbox into type "normal" thus fails unless the same call sets
    // "checked" to false.
    if (item.type != "separator" && item.title.empty())
        throw ExtensionCallError("All menu items except for separators must have a title.");
    if (item.checked && item.type != "checkbox" && item.type != "radio")
        throw ExtensionCallError("Only items with type \"radio\" or \"checkbox\" can be checked");
}

// Writes the keys that apply reads, so that readItems gets the same item back. A new property has
// to be added in both places, or it is lost on a restart.
JsonValue itemJson(const ExtensionMenuItem& item) {
    auto list = [](const std::vector<std::string>& texts) {
        auto array = JsonValue::array();
        for (const auto& text : texts) array.push_back(text);
        return array;
    };
    auto value = JsonValue::object({{"id", item.id},
                                    {"type", item.type},
                                    {"title", item.title},
                                    {"contexts", list(item.contexts)},
                                    {"checked", item.checked},
                                    {"enabled", item.enabled},
                                    {"visible", item.visible}});
    // Properties the item doesn't have are left out, so they are still unset when read back.
    if (item.parentId) value["parentId"] = *item.parentId;
    if (item.documentUrlPatterns) value["documentUrlPatterns"] = list(*item.documentUrlPatterns);
    if (item.targetUrlPatterns) value["targetUrlPatterns"] = list(*item.targetUrlPatterns);
    return value;
}

bool anyMatches(const std::vector<std::string>& patterns, const std::string& url) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& text) {
        auto pattern = ExtensionMatchPattern::parse(text);
        return pattern && pattern->matches(url);
    });
}

bool appliesTo(const ExtensionMenuItem& item, const MenuContext& context,
               const std::vector<std::string>& kinds) {
    if (!item.visible) return false;
    bool inContext = std::any_of(item.contexts.begin(), item.contexts.end(), [&](const std::string& wanted) {
        return std::find(kinds.begin(), kinds.end(), wanted) != kinds.end();
    });
    if (!inContext) return false;
    // A click in a frame is judged by the frame's address, not by that of the page around it.
    const std::string& document = context.frameURL.empty() ? context.pageURL : context.frameURL;
    if (item.documentUrlPatterns && !anyMatches(*item.documentUrlPatterns, document)) return false;
    if (item.targetUrlPatterns) {
        // The patterns filter only the link's or the source's address.
        std::optional<std::string> target = context.linkURL ? context.linkURL : context.srcURL;
        if (target && !anyMatches(*item.targetUrlPatterns, *target)) return false;
    }
    return true;
}

std::string titleFor(const ExtensionMenuItem& item, const MenuContext& context) {
    std::string title = item.title;
    if (title.find("%s") == std::string::npos) return title;
    std::string selection = context.selectionText.value_or("");
    // Without a selection "%s" becomes nothing. One of 60 characters gives its first 50 and the
    // ellipsis, 51 in all.
    if (characterCount(selection) > selectionInTitle)
        selection = characterPrefix(selection, selectionInTitle) + "…";
    return replacedAll(std::move(title), "%s", selection);
}

std::vector<ShownMenuItem> shownUnder(const std::vector<ExtensionMenuItem>& items,
                                      const std::optional<JsonValue>& parent, const MenuContext& context,
                                      const std::vector<std::string>& kinds, std::size_t depth) {
    std::vector<ShownMenuItem> shown;
    // A chain of different items can't be deeper than the list is long, so this ends a circle. One
    // can be reached when a file holds an id twice: "a" at the top and another "a" under "a" would
    // nest without end, but with two items it stops at depth 3.
    if (depth > items.size()) return shown;
    for (const auto& item : items) {
        // No parent stands for the top level. Children are only looked for under an item that is
        // shown, so hiding a parent, or filtering it out, hides everything under it.
        bool under = parent ? (item.parentId && sameID(*item.parentId, *parent)) : !item.parentId;
        if (!under || !appliesTo(item, context, kinds)) continue;
        ShownMenuItem entry{item.id, item.type, titleFor(item, context), item.checked, item.enabled, {}};
        entry.children = shownUnder(items, item.id, context, kinds, depth + 1);
        shown.push_back(std::move(entry));
    }
    return shown;
}

// One bad entry fails the whole list by throwing, and the constructor then starts with no items.
// Ids that occur twice and parents that don't exist aren't looked for here, unlike in perform.
std::vector<ExtensionMenuItem> readItems(const JsonValue& list) {
    if (!list.isArray()) throw JsonError("not a list");
    std::vector<ExtensionMenuItem> items;
    for (const auto& entry : list.asArray()) {
        const JsonValue* id = entry.find("id");
        if (!id || !(id->isString() || id->isInteger())) throw JsonError("an item without id");
        ExtensionMenuItem item;
        item.id = *id;
        JsonValue properties = entry;
        properties.erase("id");
        apply(item, properties);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

bool keepsMenuItems(const JsonValue& manifest) {
    const JsonValue* background = manifest.find("background");
    if (!background || !background->isObject()) return false;
    if (stringMember(*background, "service_worker")) return true;
    auto persistent = boolMember(*background, "persistent");
    // Only a "persistent" that is there and false counts; a background without it gives false
    // here.
    return persistent && !*persistent;
}

std::optional<ShownMenuItem> extensionMenuEntry(const std::string& extensionName,
                                                std::vector<ShownMenuItem> items) {
    if (items.empty()) return std::nullopt;
    // Counts top-level items only: one parent with five children goes into the menu as it is,
    // while two plain items get a submenu. The item made for that submenu has a default id, since
    // it is none of the extension's own.
    if (items.size() == 1) return std::move(items.front());
    ShownMenuItem entry{JsonValue(), "normal", extensionName, false, true, std::move(items)};
    return entry;
}

std::vector<std::string> menuContexts(const MenuContext& context) {
    std::vector<std::string> kinds{"all"};
    if (context.linkURL) kinds.push_back("link");
    if (context.srcURL && !context.mediaType.empty()) kinds.push_back(context.mediaType);
    if (context.editable) kinds.push_back("editable");
    if (context.selectionText) kinds.push_back("selection");
    if (!context.frameURL.empty()) kinds.push_back("frame");
    // Only "all" is in the list so far, so nothing more specific was clicked. A click on an image
    // inside a link gives "all", "link" and "image"; one on empty space in a frame gives "all" and
    // "frame", without "page".
    if (kinds.size() == 1) kinds.push_back("page");
    return kinds;
}

std::vector<ShownMenuItem> shownMenuItems(const std::vector<ExtensionMenuItem>& items,
                                          const MenuContext& context) {
    // The kinds are worked out once here and handed down, as they are the same at each level.
    return shownUnder(items, std::nullopt, context, menuContexts(context), 0);
}

JsonValue menuClickInfo(const ExtensionMenuItem& item, const MenuContext& context) {
    auto info = JsonValue::object({{"menuItemId", item.id}, {"editable", context.editable}});
    if (item.parentId) info["parentMenuItemId"] = *item.parentId;
    info["pageUrl"] = context.pageURL;
    if (!context.frameURL.empty()) info["frameUrl"] = context.frameURL;
    if (context.linkURL) info["linkUrl"] = *context.linkURL;
    if (context.srcURL) info["srcUrl"] = *context.srcURL;
    if (!context.mediaType.empty()) info["mediaType"] = context.mediaType;
    if (context.selectionText) info["selectionText"] = *context.selectionText;
    if (item.type == "checkbox" || item.type == "radio") {
        info["wasChecked"] = item.checked;
        // Foretells what clicked will do: a radio item ends up checked even if it was before, a
        // checkbox turns over. An unchecked checkbox gives "wasChecked" false and "checked" true.
        info["checked"] = item.type == "radio" ? true : !item.checked;
    }
    return info;
}

JsonValue menuShownInfo(const std::vector<ShownMenuItem>& shown, const MenuContext& context, bool readsPage) {
    auto ids = JsonValue::array();
    // Lists a parent's id before those of its children. It takes the tree from shownMenuItems; the
    // item extensionMenuEntry adds around several would put its own id in the list. A
    // std::function is used because the lambda has to call itself.
    std::function<void(const std::vector<ShownMenuItem>&)> collect = [&](const auto& items) {
        for (const auto& item : items) {
            ids.push_back(item.id);
            collect(item.children);
        }
    };
    collect(shown);
    auto contexts = JsonValue::array();
    for (const auto& name : menuContexts(context)) contexts.push_back(name);
    auto info = JsonValue::object(
        {{"menuIds", ids}, {"contexts", contexts}, {"editable", context.editable}, {"viewType", "tab"}});
    if (!context.mediaType.empty()) info["mediaType"] = context.mediaType;
    // Which page the user is on, and what they chose in it, is for an extension that may read it.
    if (!readsPage) return info;
    info["pageUrl"] = context.pageURL;
    if (!context.frameURL.empty()) info["frameUrl"] = context.frameURL;
    if (context.linkURL) info["linkUrl"] = *context.linkURL;
    if (context.srcURL) info["srcUrl"] = *context.srcURL;
    // An empty selection is left out here, while menuClickInfo passes it on.
    if (context.selectionText && !context.selectionText->empty()) info["selectionText"] = *context.selectionText;
    return info;
}

ExtensionMenuItems::ExtensionMenuItems(std::optional<std::filesystem::path> file, SideFileProblem problem)
    : file_(std::move(file)), problem_(std::move(problem)) {
    // Without a file the items live in memory only, and a file that doesn't exist yet is no
    // problem: the list starts empty.
    if (!file_ || !std::filesystem::exists(*file_)) return;
    try {
        items_ = readItems(parseJson(readFile(*file_)));
    } catch (const std::exception& error) {
        items_.clear();
        setSideFileAside(*file_, "The extension’s menu items", error, problem_);
    }
}

// The pointer leads into items_, so it is good only until the next perform that succeeds, which
// replaces the list. A click changes the item in place, so `checked` may then read differently
// through it.
const ExtensionMenuItem* ExtensionMenuItems::find(const JsonValue& id) const {
    for (const auto& item : items_)
        if (sameID(item.id, id)) return &item;
    return nullptr;
}

void ExtensionMenuItems::perform(const std::string& api, const JsonValue& args) {
    // The steps below touch only this copy. Whatever throws, even halfway through apply, leaves
    // items_ as it was.
    auto next = items_;
    auto at = [&](const JsonValue& id) {
        return std::find_if(next.begin(), next.end(), [&](const auto& item) { return sameID(item.id, id); });
    };
    auto checkParent = [&](const ExtensionMenuItem& item) {
        if (!item.parentId) return;
        // A new item isn't in the list yet when this runs, so one that names itself as parent gets
        // the text for a parent that can't be found.
        auto parent = at(*item.parentId);
        if (parent == next.end())
            throw ExtensionCallError("Cannot find menu item with id " + idText(*item.parentId));
        if (parent->type != "normal") throw ExtensionCallError("Parent items must have type \"normal\"");
        // No item may end up under itself.
        std::optional<JsonValue> up = item.parentId;
        // Walks up from the new parent and looks for the item itself. With b under a, moving a
        // under b goes from b to a and is refused. The step limit ends the walk if the items above
        // form a circle without this item, as a file's items may.
        for (std::size_t steps = 0; up && steps <= next.size(); ++steps) {
            if (sameID(*up, item.id)) throw ExtensionCallError("Cannot make a menu item its own parent.");
            auto above = at(*up);
            up = above == next.end() ? std::nullopt : above->parentId;
        }
    };
    if (api == "contextMenus.create") {
        const JsonValue& properties = args[0];
        const JsonValue* id = properties.isObject() ? properties.find("id") : nullptr;
        if (!id || !(id->isString() || id->isInteger())) throw ExtensionCallError("Invalid value for id.");
        // Children, updates and clicks find an item by its id alone, so each may be there once.
        if (at(*id) != next.end())
            throw ExtensionCallError("Cannot create item with duplicate id " + idText(*id));
        ExtensionMenuItem item;
        item.id = *id;
        JsonValue rest = properties;
        rest.erase("id");
        apply(item, rest);
        checkParent(item);
        next.push_back(std::move(item));
    } else if (api == "contextMenus.update") {
        // Points into the copy, so apply has already set the new parent there when checkParent
        // walks up through it.
        auto found = at(args[0]);
        if (found == next.end()) throw ExtensionCallError("Cannot find menu item with id " + idText(args[0]));
        JsonValue properties = args[1];
        if (properties.isObject()) properties.erase("id");
        apply(*found, properties);
        checkParent(*found);
    } else if (api == "contextMenus.remove") {
        if (at(args[0]) == next.end())
            throw ExtensionCallError("Cannot find menu item with id " + idText(args[0]));
        // The item goes with every item under it.
        std::vector<JsonValue> going{args[0]};
        // Repeats until a pass finds nothing more, because an update can put an item under one
        // that comes later in the list. With c under b and b under a, in the order c, b, a,
        // removing a finds b in the first pass and c in the second. Skipping ids already found
        // lets the loop end.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& item : next)
                if (item.parentId &&
                    std::any_of(going.begin(), going.end(),
                                [&](const auto& id) { return sameID(id, *item.parentId); }) &&
                    std::none_of(going.begin(), going.end(),
                                 [&](const auto& id) { return sameID(id, item.id); })) {
                    going.push_back(item.id);
                    grew = true;
                }
        }
        std::erase_if(next, [&](const auto& item) {
            return std::any_of(going.begin(), going.end(),
                               [&](const auto& id) { return sameID(id, item.id); });
        });
    } else if (api == "contextMenus.removeAll") {
        next.clear();
    } else {
        throw ExtensionCallError("unsupported extension API: " + api);
    }
    // The file comes first: if writing fails, this throws and items_ still holds the old list, so
    // the extension hears of an error and nothing has changed.
    keep(next);
    items_ = std::move(next);
}

void ExtensionMenuItems::clicked(const JsonValue& id) {
    auto found =
        std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return sameID(item.id, id); });
    // The item may be gone by the time the click arrives; then nothing happens.
    if (found == items_.end()) return;
    if (found->type == "checkbox") {
        found->checked = !found->checked;
    } else if (found->type == "radio") {
        // The radio items next to it under the same parent form its group.
        auto first = found;
        // Goes back to the first radio item of the run, and the loop below then checks the clicked
        // one and unchecks the rest. With radio items A, B and C, a separator and radio D, a click
        // on C unchecks A and B and leaves D alone. Neighbours are those in the whole list, so an
        // item of another parent in between ends the run too.
        while (first != items_.begin() && std::prev(first)->type == "radio" &&
               std::prev(first)->parentId == found->parentId)
            --first;
        for (auto item = first;
             item != items_.end() && item->type == "radio" && item->parentId == found->parentId; ++item)
            item->checked = item == found;
    } else {
        return;
    }
    try {
        // Unlike in perform, the change is already made and stays when writing fails, as no call
        // is waiting for an error. It is then lost on a restart unless a later write succeeds.
        keep(items_);
    } catch (const ExtensionCallError& error) {
        if (problem_) problem_(error.what());
    }
}

void ExtensionMenuItems::keep(const std::vector<ExtensionMenuItem>& items) {
    if (!file_) return;
    auto list = JsonValue::array();
    for (const auto& item : items) list.push_back(itemJson(item));
    try {
        // Writes the whole list each time, readable and writable by the file's owner only.
        writeFileAtomically(*file_, writeJson(list), 0600);
    } catch (const std::exception& error) {
        // Turned into the error type that perform throws for its other failures and that clicked
        // catches.
        throw ExtensionCallError(std::string("The menu items couldn’t be kept: ") + error.what());
    }
}

}  // namespace mirl
