// An extension's API call from a page's world: read or refused with an ExtensionCallError, and a
// read call names an API the browser knows with an argument list, whose arguments its storage
// areas, tab queries, injections (and the frames they reach), content-script registrations,
// permission sets, proxy settings, drawn icons and bookmark changes take or refuse with their own
// errors; the
// resource paths a page asks for never leave the extension's folder.
#include "FuzzSupport.h"
#include "core/extensions/ContentScriptRegistrations.h"
#include "core/extensions/ExtensionAction.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionPermissions.h"
#include "core/extensions/ExtensionResources.h"
#include "core/extensions/ExtensionStorageArea.h"
#include "core/extensions/ExtensionTabs.h"
#include "core/extensions/api/ExtensionBookmarks.h"
#include "core/extensions/api/ProxyApi.h"
#include "core/model/Profile.h"

using namespace mirl;

namespace {

// Gives the input first to the resource path splitter and then to the call decoder, and hands a
// decoded call's arguments to the one branch its API name selects. Each branch builds the state it
// needs locally, such as a profile with one folder, and checks what comes back. An
// ExtensionCallError counts as a refusal and ends the run normally; other exception types are not
// caught here. Tab queries run against the single window and tab built by this function.
std::vector<ExtensionWindowFacts> someWindows() {
    ExtensionTabFacts tab;
    tab.id = 1;
    tab.windowID = 1;
    tab.url = "https://example.com/";
    tab.title = "example";
    tab.active = true;
    return {ExtensionWindowFacts{1, true, false, 800, 600, {tab}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    if (auto components = extensionResourceComponents(input))
        for (const auto& component : *components) {
            fuzz::require(!component.empty() && component != "." && component != "..");
            // A slash inside a component would add a folder level, and a zero byte would cut the
            // name short wherever it is passed on as a C string.
            fuzz::require(component.find('/') == std::string::npos &&
                          component.find('\0') == std::string::npos);
        }
    ExtensionCall call;
    try {
        call = decodeExtensionCall(input);
    } catch (const ExtensionCallError&) {
        return 0;
    }
    bool known = false;
    // Each prefix ends in a dot so that it matches a whole namespace: "tabs.query" passes by
    // "tabs.", "tabsquery" does not. A namespace newly accepted by decodeExtensionCall has to be
    // added here, or its calls fail the requirement below.
    for (const char* area : {"runtime.",       "action.",        "storage.",
                             "tabs.",          "windows.",       "scripting.",
                             "permissions.",   "commands.",      "declarativeNetRequest.",
                             "cookies.",       "webNavigation.", "webRequest.",
                             "alarms.",        "contextMenus.",  "notifications.",
                             "userScripts.",   "history.",       "downloads.",
                             "proxy.",         "bookmarks.",     "sessions.",
                             "topSites.",      "search.",        "management.",
                             "tabGroups.",     "menus.",         "pageAction.",
                             "browserAction.", "browsingData."})
        known = known || call.api.starts_with(area);
    fuzz::require(known);
    fuzz::require(call.args.isArray());
    // The grants that tab queries and injections are judged by: the tabs permission and all https
    // hosts, but no http host.
    InstalledExtension record;
    record.permissions = {"tabs"};
    record.hosts = {"https://*/*"};
    try {
        // The first matching branch wins, so the registration test has to stay ahead of the
        // broader "scripting." prefix, which would otherwise take any registration call named that
        // way. A call that matches no branch gets no further checks.
        if (isStorageCall(call.api)) {
            ExtensionStorageAreas areas(std::nullopt, false);
            auto outcome = areas.perform(call.api, call.args[0], false);
            fuzz::require(outcome.changes.isObject());
        } else if (call.api == "tabs.query") {
            for (const auto& tab : queryExtensionTabs(someWindows(), call.args[0], 1, record))
                fuzz::require(tab.id == 1);
        } else if (isContentScriptRegistrationCall(call.api)) {
            // The callback answers true for any path, so a refusal never comes from its answer.
            ContentScriptRegistrations registrations(std::nullopt, [](const std::string&) { return true; });
            registrations.perform(call.api, call.args);
            for (const auto& script : registrations.scripts()) {
                fuzz::require(!script["id"].asString().empty() && script["id"].asString()[0] != '_');
                fuzz::require(script["matches"].size() > 0);
                // Either list may be empty, but not both: one style sheet and no script gives 0 +
                // 1 and passes.
                fuzz::require(script["js"].size() + script["css"].size() > 0);
            }
        } else if (call.api.starts_with("scripting.")) {
            // Version 2's calls by the input's length, so both kinds are tried.
            auto injection = extensionInjection(
                call.api, call.args[0], [](const std::string&) { return std::optional<std::string>("1"); },
                size % 2 == 1);
            // Comparing two booleans with != demands exactly one of them: a function body without
            // scripts gives true != false and passes, while both together, or neither, fail.
            fuzz::require(injection.functionBody.has_value() != !injection.scripts.empty());
            // Only frames of the tab that the grants reach are ever chosen.
            const std::vector<InjectionFrame> frames = {
                {0, "https://example.com/", "https://example.com", "TOP", 1, std::nullopt},
                {2, "http://insecure.example/", "http://insecure.example", "HTTP", 2, 0},
                {3, "about:blank", "https://example.com", "BLANK", 3, 2}};
            for (const auto& frame : injectionFrames(record, injection, frames)) {
                fuzz::require(mayScriptInFrame(record, frame));
                // Frame 2 is plain http, which the https grant does not cover, so it must not be
                // chosen. Frame 3 lies inside it as about:blank but carries an https origin, so
                // choosing it is not ruled out here.
                fuzz::require(frame.frameID != 2);
            }
        } else if (call.api == "windows.update") {
            auto update = extensionWindowUpdate(call.args[1]);
            fuzz::require(!update.width || *update.width >= 1);
        } else if (call.api == "proxy.settings.set" && call.args[0].isObject()) {
            if (const auto* value = call.args[0].find("value")) {
                auto config = proxyConfigFromJson(*value);
                // What a get answers reads back as the same configuration.
                fuzz::require(proxyConfigFromJson(proxyConfigJson(config)) == config);
                // The result is not looked at; the call is made so that each configuration read
                // also goes through this conversion.
                networkProxySettings(config);
            }
        } else if (call.api.ends_with(".setIcon") && call.args[0].isObject()) {
            if (const auto* imageData = call.args[0].find("imageData"); imageData && imageData->isObject()) {
                auto image = parseActionIconImage(*imageData);
                fuzz::require(image.width >= 1 && image.height >= 1);
                // Four bytes a pixel: a 2 by 3 image needs 2 * 3 * 4 = 24. The cast comes first so
                // that the whole product is computed as std::size_t.
                fuzz::require(image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4);
            }
        } else if (call.api.starts_with("bookmarks.")) {
            Profile profile;
            BookmarkFolder folder;
            folder.name = "reading";
            profile.bookmarkFolders = std::vector<BookmarkFolder>{folder};
            if (isBookmarkQuery(call.api))
                answerBookmarkQuery(profile, call.api, call.args);
            else
                performBookmarkCall(profile, call.api, call.args, Date{0});
            // value_or returns a vector by value, which the loop keeps alive until it ends. If the
            // call left no folder list, the loop has nothing to check.
            for (const auto& kept : profile.bookmarkFolders.value_or(std::vector<BookmarkFolder>{}))
                fuzz::require(!kept.name.empty());
        } else if (call.api.starts_with("permissions.") && call.args.size() == 1) {
            auto set = permissionSet(call.args[0], call.api);
            permissionRequestRefusal(JsonValue::object(), set);
        }
    } catch (const ExtensionCallError&) {
    }
    return 0;
}
