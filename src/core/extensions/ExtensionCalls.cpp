#include "core/extensions/ExtensionCalls.h"

#include "core/extensions/ExtensionStorageArea.h"

namespace mirl {

namespace {

struct Shape {
    const char* api;
    // The arguments' count; the first `strings` of them are text.
    std::size_t count;
    std::size_t strings;
};

constexpr Shape shapes[] = {
    {"runtime.sendMessage", 1, 0},
    {"runtime.sendNativeMessage", 2, 1},
    {"runtime.getPlatformInfo", 0, 0},
    // What a page reports ("error" or "missing", and its text) for the extensions page.
    {"runtime.diagnostic", 2, 2},
    {"runtime.openOptionsPage", 0, 0},
    {"runtime.setUninstallURL", 1, 1},
    {"runtime.reload", 0, 0},
    // Ports between the extension's worlds: the port's id, then its name or message.
    {"runtime.connect", 2, 2},
    {"runtime.portMessage", 2, 1},
    {"runtime.portDisconnect", 1, 1},
    {"tabs.connect", 4, 0},
    {"tabs.getCurrent", 0, 0},
    {"tabs.reload", 2, 0},
    // The action's calls take one details object.
    {"action.setTitle", 1, 0},
    {"action.getTitle", 1, 0},
    {"action.setBadgeText", 1, 0},
    {"action.getBadgeText", 1, 0},
    {"action.setBadgeBackgroundColor", 1, 0},
    {"action.getBadgeBackgroundColor", 1, 0},
    {"action.setPopup", 1, 0},
    {"action.getPopup", 1, 0},
    {"action.setIcon", 1, 0},
    {"action.enable", 1, 0},
    {"action.disable", 1, 0},
    {"action.isEnabled", 1, 0},
    {"pageAction.show", 1, 0},
    {"pageAction.hide", 1, 0},
    {"pageAction.isShown", 1, 0},
    // Absent arguments arrive as null; the browser checks the rest.
    {"tabs.query", 1, 0},
    {"tabs.get", 1, 0},
    {"tabs.create", 1, 0},
    {"tabs.update", 2, 0},
    {"tabs.remove", 1, 0},
    {"tabs.duplicate", 1, 0},
    {"tabs.sendMessage", 3, 0},
    // The tab (null: the current one) and what to do with it.
    {"tabs.move", 2, 0},
    {"tabs.goBack", 1, 0},
    {"tabs.goForward", 1, 0},
    {"tabs.getZoom", 1, 0},
    {"tabs.setZoom", 2, 0},
    {"tabs.getZoomSettings", 1, 0},
    {"tabs.highlight", 1, 0},
    {"tabs.group", 1, 0},
    {"tabs.ungroup", 1, 0},
    {"tabs.discard", 1, 0},
    {"tabs.captureVisibleTab", 2, 0},
    // Takes the answer of a call the browser answered later, by its ticket.
    {"tabs.settled", 1, 0},
    {"tabGroups.get", 1, 0},
    {"tabGroups.query", 1, 0},
    {"tabGroups.update", 2, 0},
    {"tabGroups.move", 2, 0},
    {"windows.getAll", 1, 0},
    {"windows.get", 2, 0},
    {"windows.getCurrent", 1, 0},
    {"windows.getLastFocused", 1, 0},
    {"windows.create", 1, 0},
    {"windows.update", 2, 0},
    {"windows.remove", 1, 0},
    {"scripting.executeScript", 1, 0},
    {"scripting.insertCSS", 1, 0},
    {"scripting.removeCSS", 1, 0},
    // Each registration call takes one argument, null for none.
    {"scripting.registerContentScripts", 1, 0},
    {"scripting.updateContentScripts", 1, 0},
    {"scripting.getRegisteredContentScripts", 1, 0},
    {"scripting.unregisterContentScripts", 1, 0},
    // Each request-rule call takes one argument, null for none.
    {"declarativeNetRequest.updateDynamicRules", 1, 0},
    {"declarativeNetRequest.getDynamicRules", 1, 0},
    {"declarativeNetRequest.updateSessionRules", 1, 0},
    {"declarativeNetRequest.getSessionRules", 1, 0},
    {"declarativeNetRequest.updateEnabledRulesets", 1, 0},
    {"declarativeNetRequest.getEnabledRulesets", 1, 0},
    {"declarativeNetRequest.isRegexSupported", 1, 0},
    {"declarativeNetRequest.getAvailableStaticRuleCount", 1, 0},
    {"declarativeNetRequest.getMatchedRules", 1, 0},
    {"cookies.get", 1, 0},
    {"cookies.getAll", 1, 0},
    {"cookies.set", 1, 0},
    {"cookies.remove", 1, 0},
    {"cookies.getAllCookieStores", 1, 0},
    // Each history call takes one argument, an empty object for none.
    {"history.search", 1, 0},
    {"history.getVisits", 1, 0},
    {"history.addUrl", 1, 0},
    {"history.deleteUrl", 1, 0},
    {"history.deleteRange", 1, 0},
    {"history.deleteAll", 1, 0},
    // downloads: an options object, a query or a download's id; absent arguments arrive as null.
    {"downloads.download", 1, 0},
    {"downloads.search", 1, 0},
    {"downloads.pause", 1, 0},
    {"downloads.resume", 1, 0},
    {"downloads.cancel", 1, 0},
    {"downloads.erase", 1, 0},
    // Whether the calling page listens for the names of new downloads, and its listeners' answer
    // for one: its id and the suggestion, null for none.
    {"downloads.followFilenames", 1, 0},
    {"downloads.determineFilename", 2, 0},
    {"downloads.removeFile", 1, 0},
    {"downloads.open", 1, 0},
    {"downloads.show", 1, 0},
    {"downloads.showDefaultFolder", 0, 0},
    {"downloads.getFileIcon", 2, 0},
    {"downloads.acceptDanger", 1, 0},

    // proxy: each setting call takes one details object, an empty one for none.
    {"proxy.settings.get", 1, 0},
    {"proxy.settings.set", 1, 0},
    {"proxy.settings.clear", 1, 0},

    // bookmarks: an id, a list of ids, a count or a query; absent arguments arrive as null.
    {"bookmarks.get", 1, 0},
    {"bookmarks.getChildren", 1, 1},
    {"bookmarks.getRecent", 1, 0},
    {"bookmarks.getTree", 0, 0},
    {"bookmarks.getSubTree", 1, 1},
    {"bookmarks.search", 1, 0},
    {"bookmarks.create", 1, 0},
    {"bookmarks.move", 2, 1},
    {"bookmarks.update", 2, 1},
    {"bookmarks.remove", 1, 1},
    {"bookmarks.removeTree", 1, 1},

    // sessions, topSites, search: a filter, a session id or a query's details, each null where the extension
    // gave none.
    {"sessions.getRecentlyClosed", 1, 0},
    {"sessions.getDevices", 1, 0},
    {"sessions.restore", 1, 0},
    {"topSites.get", 0, 0},
    {"search.query", 1, 0},
    {"search.search", 1, 0},
    {"search.get", 0, 0},

    // management: an extension's id is text; the options object arrives as null for none.
    {"management.getSelf", 0, 0},
    {"management.get", 1, 1},
    {"management.getAll", 0, 0},
    {"management.setEnabled", 2, 1},
    {"management.uninstallSelf", 1, 0},
    {"management.uninstall", 2, 1},

    // browsingData: the removal options, and for remove the kinds of data; null where absent.
    {"browsingData.settings", 0, 0},
    {"browsingData.remove", 2, 0},
    {"browsingData.removeAppcache", 1, 0},
    {"browsingData.removeCache", 1, 0},
    {"browsingData.removeCacheStorage", 1, 0},
    {"browsingData.removeCookies", 1, 0},
    {"browsingData.removeDownloads", 1, 0},
    {"browsingData.removeFileSystems", 1, 0},
    {"browsingData.removeFormData", 1, 0},
    {"browsingData.removeHistory", 1, 0},
    {"browsingData.removeIndexedDB", 1, 0},
    {"browsingData.removeLocalStorage", 1, 0},
    {"browsingData.removePasswords", 1, 0},
    {"browsingData.removePluginData", 1, 0},
    {"browsingData.removeServiceWorkers", 1, 0},
    {"browsingData.removeWebSQL", 1, 0},

    {"webNavigation.getFrame", 1, 0},
    {"webNavigation.getAllFrames", 1, 0},
    {"webRequest.addListener", 4, 1},
    {"webRequest.removeListener", 2, 1},
    {"webRequest.handlerBehaviorChanged", 0, 0},
    // An alarm's name arrives as null for the unnamed one; its details are checked on creation.
    {"alarms.create", 2, 0},
    {"alarms.get", 1, 0},
    {"alarms.getAll", 0, 0},
    {"alarms.clear", 1, 0},
    {"alarms.clearAll", 0, 0},
    // Menu items: the properties (with the id the page chose), or an id and the properties.
    {"contextMenus.create", 1, 0},
    {"contextMenus.update", 2, 0},
    {"contextMenus.remove", 1, 0},
    {"contextMenus.removeAll", 0, 0},
    {"menus.refresh", 0, 0},
    // A notification's id arrives as null where the extension gave none.
    {"notifications.create", 2, 0},
    {"notifications.update", 2, 0},
    {"notifications.clear", 1, 0},
    {"notifications.getAll", 0, 0},
    {"notifications.getPermissionLevel", 0, 0},
    {"commands.getAll", 0, 0},
    {"permissions.getAll", 0, 0},
    {"permissions.contains", 1, 0},
    {"permissions.request", 1, 0},
    {"permissions.remove", 1, 0},
    // A user-script document's message, checked by its extension's user-script host.
    {"userScripts.pageMessage", 1, 0},
    // The extension's port to one of the browser's own native hosts: its host and port id.
    {"runtime.connectNative", 2, 2},
    {"runtime.nativePortMessage", 3, 2},
    {"runtime.nativePortDisconnect", 2, 2},
};

}  // namespace

ExtensionCall decodeExtensionCall(std::string_view json) {
    if (json.size() > largestExtensionCall) throw ExtensionCallError("The extension call is too large.");
    JsonValue value;
    try {
        value = parseJson(json);
    } catch (const std::exception&) {
        throw ExtensionCallError("The extension call is malformed.");
    }
    const std::string* api = value.isObject() ? stringMember(value, "api") : nullptr;
    const JsonValue* args = value.isObject() ? value.find("args") : nullptr;
    if (!api || !args || !args->isArray()) throw ExtensionCallError("The extension call is malformed.");
    // Each storage call takes one argument, null for none; its area checks it.
    if (isStorageCall(*api)) {
        if (args->size() != 1) throw ExtensionCallError("Wrong arguments for " + *api + ".");
        return ExtensionCall{*api, *args};
    }
    for (const auto& shape : shapes) {
        if (*api != shape.api) continue;
        if (args->size() != shape.count) throw ExtensionCallError("Wrong arguments for " + *api + ".");
        for (std::size_t i = 0; i < shape.strings; ++i)
            if (!(*args)[i].isString()) throw ExtensionCallError("Wrong arguments for " + *api + ".");
        return ExtensionCall{*api, *args};
    }
    throw ExtensionCallError("unsupported extension API: " + *api);
}

JsonValue messageSender(const ExtensionCallSource& source) {
    auto sender = JsonValue::object(
        {{"id", source.key},
         {"url", source.url},
         {"origin", source.origin},
         {"frameId", source.mainFrame ? std::int64_t{0} : static_cast<std::int64_t>(source.frameID)}});
    if (!source.documentID.empty()) sender["documentId"] = source.documentID;
    return sender;
}

}  // namespace mirl
