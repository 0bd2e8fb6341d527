/*
 * Joins the browser application to its extensions: it builds the API table and services for a
 * profile's extensions, holds page loads back until request filters are ready, and carries menus,
 * toolbar actions and shortcut keys from tabs to the extension engine. attachExtensions comes
 * first, registering a callback that makes or reuses a profile's engine in extensionRuntimes_ and
 * fills in the manager's services around it. Those callbacks hold a profile's ID and look the
 * profile, window or runtime up when they are called, so they must cope with its absence. The
 * ExtensionManager methods then work only through these services, and stop early when the manager
 * is disposed.
 */
#include <glib.h>

#include <algorithm>

#include "core/app/ApplicationSync.h"
#include "core/app/BrowserApplication.h"
#include "core/app/DynamicMenus.h"
#include "core/app/ExtensionBrowsingHosts.h"
#include "core/app/ExtensionDesktopNotifications.h"
#include "core/app/ExtensionTabCalls.h"
#include "core/app/MenuLayout.h"
#include "core/extensions/ExtensionCommands.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/api/BookmarksApi.h"
#include "core/extensions/api/BrowsingDataApi.h"
#include "core/extensions/api/DownloadsApi.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/extensions/api/HistoryApi.h"
#include "core/extensions/api/ManagementApi.h"
#include "core/extensions/api/MenusRefreshApi.h"
#include "core/extensions/api/ProxyApi.h"
#include "core/extensions/api/SearchApi.h"
#include "core/extensions/api/SessionsApi.h"
#include "core/extensions/api/TabGroupsApi.h"
#include "core/extensions/api/TopSitesApi.h"
#include "core/model/Profile.h"
#include "core/network/AssetTransfer.h"
#include "core/privacy/window/DataClearing.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/profiles/ProfileRuntimes.h"
#include "core/sites/PopularSites.h"
#include "core/sync/ICloudSync.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowDownloads.h"

namespace mirl {

namespace {

// The menus' keys and the profiles' own, which no extension's command takes.
std::set<std::string> applicationAccelerators() {
    // Keys from the layouts go in through canonicalAccelerator, and one it can't read is left out.
    // The set makes a key listed under two menu items count once.
    std::set<std::string> keys;
    auto layout = menuBarLayout();
    layout.push_back(developMenuLayout());
    for (const auto& menu : layout)
        for (const auto& section : menu.sections)
            for (const auto& item : section)
                for (const auto& accel : item.accels)
                    if (auto canonical = canonicalAccelerator(accel)) keys.insert(*canonical);
    // These keys skip canonicalAccelerator, so their text has to be spelled the canonical way
    // already: the first is "<Control><Alt>1". Lookups compare whole strings, and another modifier
    // order would not be found.
    for (std::size_t n = 1; n <= profileKeyLimit; ++n) keys.insert("<Control><Alt>" + std::to_string(n));
    return keys;
}

}  // namespace

// Each namespace gets callbacks instead of the application itself, and the finished table goes to
// the engine in attachExtensions. The events callback keeps a reference to that same engine, so
// the engine has to outlive any use of the table.
std::shared_ptr<ExtensionApiTable> BrowserApplication::makeExtensionNamespaces(const Uuid& profileID,
                                                                               ExtensionRuntime& engine) {
    // Reading gives a pointer to the stored profile, or null when there is none, while changes go
    // through updateProfile. Writing through the pointer would bypass the application's update and
    // the session save it schedules.
    ExtensionProfileAccess access{
        [this, profileID] { return profile(profileID); },
        [this, profileID](const std::function<void(Profile&)>& change) { updateProfile(profileID, change); }};
    ExtensionApiEvents events = [&engine](const std::string& name, const auto& arguments) {
        engine.dispatchEvent(name, arguments);
    };
    auto table = std::make_shared<ExtensionApiTable>();
    table->add(makeHistoryApi(access, environment_.clock, events));
    // The clock is read when an extension asks for a removal, not when the table is built, so the
    // removal is measured from the moment of the request.
    table->add(makeBrowsingDataApi([this, profileID](const DataRemoval& removal, std::function<void()> done) {
        removeDataThen(*this, removal, profileID, environment_.clock.now(), std::move(done));
    }));
    table->add(makeBookmarksApi(access, environment_.clock));
    table->add(makeTabGroupsApi(
        [this, profileID](const Uuid& recordID, const std::string& api, const JsonValue& args) {
            // One ExtensionTabCalls serves every profile, which is why the profile's ID goes along
            // with each call. It is made by whichever needs it first, this callback or
            // attachExtensions.
            if (!extensionTabCalls_) extensionTabCalls_ = std::make_unique<ExtensionTabCalls>(*this);
            return extensionTabCalls_->answer(profileID, recordID, api, args);
        }));
    table->add(makeDownloadsApi(
        {*downloads_, profileID,
         [this, profileID]() -> std::shared_ptr<DownloadWindow> {
             // extensionWindow may fall back to a window showing another profile, so the profile
             // is checked again here. If only profile A has a window and B's extension asks, the
             // answer is null and not A's downloads.
             auto* window = extensionWindow(profileID);
             return window && window->selectedProfileID.get() == profileID ? window->downloads : nullptr;
         },
         [this] {
             // The folder the preferences name, else the desktop's.
             if (const auto& chosen = preferences().downloadFolder; chosen && !chosen->empty())
                 return std::filesystem::path(*chosen);
             // GLib returns null when the desktop has no download folder set, hence the home
             // folder as a last resort. Both strings belong to GLib and are copied into the path,
             // so neither is freed.
             const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
             return std::filesystem::path(folder ? folder : g_get_home_dir());
         },
         [this, profileID] {
             // The IDs keep the order of the profile's records, and a profile that is gone gives
             // an empty list.
             std::vector<Uuid> order;
             if (const Profile* stored = profile(profileID))
                 for (const auto& record : stored->extensions) order.push_back(record.id);
             return order;
         },
         &environment_.mainQueue},
        environment_.clock, events));
    table->add(makeSessionsApi(makeApplicationSessions(*this, profileID,
                                                       [this] {
                                                           return sync_ ? sync_->engine().otherMacs.get()
                                                                        : std::vector<SyncedMac>{};
                                                       }),
                               events));
    // The lambda spells out its reference return type because a deduced one would copy the whole
    // list of sites at each call.
    table->add(makeTopSitesApi(
        access, [this]() -> const std::vector<PopularSite>& { return popularSites(); },
        environment_.topLevelDomains));
    table->add(makeSearchApi(makeApplicationSearch(*this, profileID)));
    // The manager comes with the profile's runtime, after its engine.
    auto manager = [this, profileID]() -> ExtensionManager* {
        // A profile without a live runtime gives null, and each callback below picks its own
        // answer for that: an empty folder, an immediate completion, no removal, or false.
        auto live = runtimes_->all().find(profileID);
        return live == runtimes_->all().end() ? nullptr : &live->second->extensions();
    };
    ManagedExtensions managed{
        [manager](const Uuid& recordID) {
            auto* extensions = manager();
            return extensions ? extensions->extensionFolder(recordID) : std::filesystem::path();
        },
        [manager](const InstalledExtension& record, bool enabled, std::function<void()> done) {
            // Without a manager nothing is switched, but done still runs so that whoever waits for
            // the change isn't left hanging.
            if (auto* extensions = manager()) return extensions->setEnabled(record, enabled, std::move(done));
            if (done) done();
        },
        [this, manager](const InstalledExtension& record) {
            // Posted to the main queue so the removal starts after the current API call has
            // returned, not in the middle of it. The record is copied into the callback because
            // the caller's reference may be gone by then.
            environment_.mainQueue.post(lifetime_.guard([manager, record](BrowserApplication&) {
                if (auto* extensions = manager()) extensions->remove(record);
            }));
        },
        [manager](const InstallConfirmation& question, std::function<void(bool)> answer) {
            // The answer callback is handed over only when there is a manager. Without one the
            // result is false and the callback isn't called here, so the caller has to treat false
            // as a question that was never put.
            auto* extensions = manager();
            return extensions && extensions->confirm(question, std::move(answer));
        }};
    table->add(makeManagementApi(access, std::move(managed)));
    table->add(makeMenusRefreshApi());
    // The profile's proxy follows its extensions as they come, go and are turned on or off.
    auto proxy = makeProxyApi(
        {access, events,
         [this, profileID]() -> NetworkProxy* {
             // Both the runtime and its data store can be absent, and either gives null, so the
             // proxy API has to ask again later instead of keeping this first answer.
             auto live = runtimes_->all().find(profileID);
             if (live == runtimes_->all().end() || !live->second->dataStore()) return nullptr;
             return live->second->dataStore()->networkProxy();
         },
         [this, profileID](const Uuid& recordID) -> std::optional<std::filesystem::path> {
             return ExtensionStorage{directory_}.recordFolder(profileID, recordID) / "proxy.json";
         },
         [this](const std::string& text) { fileProblem.emit(text); }, &environment_.mainQueue});
    // Connect before the move below: afterwards proxy is empty and can't be dereferenced. The slot
    // refers to the object, which stays where it is when the table takes over its ownership.
    profiles.changed().connect(sigc::mem_fun(*proxy, &ProxyApi::recordsChanged));
    table->add(std::move(proxy));
    return table;
}

// Picks the focused window if it shows the profile, then the first open window that does, then the
// front window whatever its profile. Null therefore means no window is open, and a caller that
// needs the profile's own window must compare selectedProfileID itself.
BrowserWindowState* BrowserApplication::extensionWindow(const Uuid& profileID) const {
    const auto& open = windows.get();
    if (auto* focused = coordinator ? coordinator->focused() : nullptr;
        focused && focused->selectedProfileID.get() == profileID)
        return focused;
    for (const auto& window : open)
        if (window->selectedProfileID.get() == profileID) return window.get();
    return open.empty() ? nullptr : open.front().get();
}

namespace {

// Long enough for an extension's background to run its scripts and read its filter lists on a
// loaded machine (uBlock Origin takes about 2 s here), short enough that a background that never
// finishes loading doesn't keep the first pages from showing for long.
constexpr auto requestFilterPatience = std::chrono::seconds(5);

// Decides from the stored record alone, so it works before the extension has loaded. A record with
// isTheme unset counts as an ordinary extension, and the permission must match in full:
// "webRequestBlocking" by itself gives false.
bool filtersRequests(const InstalledExtension& record) {
    if (!record.enabled || record.isTheme.value_or(false)) return false;
    return std::any_of(record.permissions.begin(), record.permissions.end(), [](const std::string& permission) {
        return permission == "webRequest" || permission == "declarativeNetRequest" ||
               permission == "declarativeNetRequestWithHostAccess";
    });
}

}  // namespace

// The settled flag is tested before the records, so a profile that has once been settled isn't
// held up again when a filtering extension is added or turned on later. A profile that isn't found
// has nothing to wait for.
bool BrowserApplication::requestFiltersPending(const Uuid& profileID) const {
    if (!extensionsAttached_) return false;
    if (auto found = requestFilterStarts_.find(profileID);
        found != requestFilterStarts_.end() && found->second.settled)
        return false;
    const Profile* record = profile(profileID);
    return record && std::any_of(record->extensions.begin(), record->extensions.end(), filtersRequests);
}

// Runs next at once when nothing is pending, otherwise queues it for settleRequestFilters. The
// caller can't assume either timing: next may run before this method returns. Three pages opened
// during startup share one deadline and one request to the engine, with three entries waiting.
void BrowserApplication::whenRequestFiltersReady(const Uuid& profileID, std::function<void()> next) {
    if (!requestFiltersPending(profileID)) return next();
    auto& start = requestFilterStarts_[profileID];
    start.waiting.push_back(std::move(next));
    // exchange returns the old value, so only the first caller goes on to start the wait. Its
    // callback is already queued above, which matters because the steps below may settle straight
    // away.
    if (std::exchange(start.asked, true)) return;
    // The deadline is set before the runtime is asked, so that a settlement arriving during the
    // calls below finds it and cancels it.
    start.deadline = environment_.mainQueue.postAfter(
        requestFilterPatience,
        lifetime_.guard([profileID](BrowserApplication& self) { self.settleRequestFilters(profileID); }));
    auto* live = runtime(profileID);
    // With no runtime there are no filters to report ready, so the waiting pages go ahead now and
    // don't sit out the full five seconds.
    if (!live) return settleRequestFilters(profileID);
    // The extensions load one after another once the profile's runtime is made; each that
    // filters then starts its background and compiles its rules.
    live->afterExtensionRestoration(lifetime_.guard([profileID](BrowserApplication& self) {
        // The engine is looked up only once the extensions have been restored, not captured
        // earlier. If there is none, no readiness report can follow, so the queue is released
        // here.
        auto* engine = self.extensionRuntime(profileID);
        if (!engine) return self.settleRequestFilters(profileID);
        engine->whenRequestFiltersReady(self.lifetime_.guard(
            [profileID](BrowserApplication& self) { self.settleRequestFilters(profileID); }));
    }));
}

// The deadline, the engine's report and the early exits all end here, and the first to arrive
// wins. The others find settled true and return, so no queued callback runs twice.
void BrowserApplication::settleRequestFilters(const Uuid& profileID) {
    auto& start = requestFilterStarts_[profileID];
    if (start.settled) return;
    // Set before the callbacks run: one that calls whenRequestFiltersReady again then goes
    // straight through and doesn't join a list nobody will empty.
    start.settled = true;
    if (start.deadline) environment_.mainQueue.cancel(*start.deadline);
    start.deadline.reset();
    // The list is taken out of the entry first, so the loop walks its own copy and a callback
    // can't disturb it by reaching the same entry.
    for (auto& next : std::exchange(start.waiting, {})) next();
}

// Null covers two cases: no engine was ever asked for, or the entry exists but make returned
// nothing.
ExtensionRuntime* BrowserApplication::extensionRuntime(const Uuid& profileID) const {
    auto found = extensionRuntimes_.find(profileID);
    return found == extensionRuntimes_.end() ? nullptr : found->second.get();
}

// Registers how a profile's manager gets its services; the work happens later, when the runtimes
// call back for a profile. The trash pointer is only borrowed and must stay valid as long as
// managers use it, whereas make and confirm are moved into the callback and confirm is copied
// again into the closures that ask questions.
void BrowserApplication::attachExtensions(
    std::function<std::unique_ptr<ExtensionRuntime>(const Uuid&, std::shared_ptr<WebsiteDataStore>)> make,
    Trash* trash,
    std::function<bool(BrowserWindowState&, const InstallConfirmation&, std::function<void(bool)>)> confirm) {
    // Until this is set, requestFiltersPending answers false and pages load without waiting.
    extensionsAttached_ = true;
    runtimes_->setExtensionServices([this, make = std::move(make), trash,
                                     confirm = std::move(confirm)](const Uuid& profileID) {
        ExtensionManagerServices services;
        services.storage = ExtensionStorage{directory_};
        // A reference into the map, so assigning to it below stores the engine. A later request
        // for the same profile reuses it with its calls already set, and an entry left empty by a
        // failed make is tried again.
        auto& engine = extensionRuntimes_[profileID];
        if (!engine) {
            auto made = runtimes_->all().find(profileID);
            // The profile's runtime may not be listed yet when its services are asked for, in
            // which case make receives a null data store.
            engine = make(profileID, made == runtimes_->all().end() ? nullptr : made->second->dataStore());
            // Has to exist before setBrowserCalls, since the callbacks given there use it without
            // testing for null.
            if (!extensionTabCalls_) extensionTabCalls_ = std::make_unique<ExtensionTabCalls>(*this);
            if (engine)
                engine->setBrowserCalls(
                    {[this, profileID](const Uuid& recordID, const std::string& api, const JsonValue& args) {
                         return extensionTabCalls_->answer(profileID, recordID, api, args);
                     },
                     [this, profileID](std::int64_t number,
                                       std::optional<std::string>& url) -> std::shared_ptr<WebPage> {
                         // The address is filled in before the page is asked for, so the engine
                         // learns it even when the tab has no web view yet. For an unknown tab, or
                         // one without an address, url is left as it was.
                         auto tab = extensionTabCalls_->tab(profileID, number);
                         if (!tab) return nullptr;
                         if (tab->url.get()) url = tab->url.get()->absoluteString();
                         return tab->existingWebView();
                     },
                     [this, profileID, confirm](const Uuid& recordID, const std::string& request,
                                                std::function<void(bool)> answer) {
                         // The window of the extension's open pop-up, where the user is asking.
                         BrowserWindowState* window = nullptr;
                         // The pop-up counts only if it belongs to the asking extension. When it
                         // is closed, or its window is gone, extensionWindow chooses the window
                         // instead.
                         if (auto* live = runtime(profileID))
                             if (const auto& shown = live->extensions().popup.get();
                                 shown && shown->recordID == recordID)
                                 for (const auto& open : windows.get())
                                     if (open->id == shown->windowID) window = open.get();
                         if (!window) window = extensionWindow(profileID);
                         const auto* stored = profile(profileID);
                         std::string name;
                         if (stored)
                             for (const auto& record : stored->extensions)
                                 if (record.id == recordID) name = record.name;
                         InstallConfirmation question{
                             "allow " + (name.empty() ? std::string("extension") : name) + " access?",
                             request,
                             {"allow", "deny"}};
                         // The request must always get an answer, so a missing window, a missing
                         // confirm or a confirm that returns false all count as denial. answer is
                         // passed as a copy because it may still be needed for that denial; moving
                         // it would leave an empty function to call.
                         if (!window || !confirm || !confirm(*window, question, answer)) answer(false);
                     },
                     [this, profileID](const InstalledExtension& changed) {
                         // Replaces the whole record with the one matching its ID. If the
                         // extension has been removed meanwhile, nothing matches and it isn't
                         // added back.
                         updateProfile(profileID, [&](Profile& stored) {
                             for (auto& record : stored.extensions)
                                 if (record.id == changed.id) record = changed;
                         });
                     },
                     [this, profileID] {
                         // Pairs each page with the number the tab calls use for its tab, so the
                         // engine and the tabs API agree on it. Tabs without a web view are left
                         // out.
                         std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>> pages;
                         auto live = runtimes_->all().find(profileID);
                         if (live == runtimes_->all().end()) return pages;
                         for (const auto& [id, tab] : live->second->tabs())
                             if (const auto& page = tab->existingWebView())
                                 pages.emplace_back(extensionTabCalls_->tabNumber(id), page);
                         return pages;
                     },
                     [this, profileID](const Uuid& recordID, const std::string& kind,
                                       const std::string& text) {
                         if (auto live = runtimes_->all().find(profileID); live != runtimes_->all().end())
                             live->second->extensions().recordRuntimeReport(recordID, kind, text);
                     },
                     [this, profileID](const Uuid& recordID, const std::string& id,
                                       const std::optional<ExtensionNotice>& notice) {
                         return showExtensionNotification(*this, profileID, recordID, id, notice);
                     },
                     [this](const std::string& text) { fileProblem.emit(text); },
                     makeExtensionNamespaces(profileID, *engine)});
        }
        // May be null when make gave no engine. The manager's methods test for that before they
        // use it.
        services.runtime = engine.get();
        services.trash = trash;
        services.defaults = &environment_.defaults;
        services.profile = [this, profileID]() -> std::optional<Profile> {
            // Hands out a copy, so the manager can go on reading it while the stored profile
            // changes. Changes made to the copy are lost unless they go through updateProfile.
            const auto* stored = profile(profileID);
            return stored ? std::optional<Profile>(*stored) : std::nullopt;
        };
        // The application's update schedules the session save.
        services.updateProfile = [this, profileID](const std::function<void(Profile&)>& change) {
            updateProfile(profileID, change);
        };
        services.confirm = [this, profileID, confirm](const InstallConfirmation& question,
                                                      std::function<void(bool)> answer) {
            // Here false goes back to the manager without answer being called, unlike the access
            // question above, which denies for itself. That leaves answer free to be moved, as
            // nothing uses it afterwards.
            auto* window = extensionWindow(profileID);
            return window && confirm && confirm(*window, question, std::move(answer));
        };
        // Downloads still running when the profile's extensions (and so this fetch) go are
        // dropped unheard.
        auto transfers = std::make_shared<AssetTransferGroup>();
        services.fetch = [this, transfers](const std::string& url, std::int64_t limit, double timeout,
                                           AssetPurpose purpose, std::function<void(AssetResult)> done) {
            // An address that doesn't parse fails through done before fetch returns, whereas a
            // real transfer is given the main queue for its result. Callers have to be ready for
            // both.
            auto address = Url::parse(url);
            if (!address)
                return done(AssetResult::failure(
                    std::make_exception_ptr(URLError(URLError::Code::unsupportedURL, "unsupported URL"))));
            transfers->add(
                data(*address, limit, timeout, false, environment_.mainQueue, std::move(done), purpose));
        };
        services.relayEvent = [this, profileID](const WebExtensionController::Event& event) {
            // An event is dropped when the engine or the tab calls are absent, as there is nothing
            // to translate or receive it.
            auto* engine = extensionRuntime(profileID);
            if (engine && extensionTabCalls_) extensionTabCalls_->relay(profileID, event, *engine);
        };
        services.keyTaken = [](const std::string& accelerator) {
            // Built at the first question and kept for the rest of the run, so the menu layouts
            // aren't walked for each key. The accelerator has to be in canonical form, because the
            // comparison is exact.
            static const std::set<std::string> own = applicationAccelerators();
            return own.count(accelerator) > 0;
        };
        services.commandsChanged = [this] { extensionCommandsChanged.emit(); };
        services.extensionChanged = [this, profileID](ExtensionChange change,
                                                      const InstalledExtension& record) {
            // Both are needed: the engine delivers the event, and the runtime's manager supplies
            // the extension's folder for it.
            auto* engine = extensionRuntime(profileID);
            auto live = runtimes_->all().find(profileID);
            if (!engine || live == runtimes_->all().end()) return;
            tellManagementChange([engine](const std::string& name,
                                          const auto& arguments) { engine->dispatchEvent(name, arguments); },
                                 change, record, live->second->extensions().extensionFolder(record.id));
        };
        // An empty value stands for a tab that can't be described; the manager replaces anything
        // that isn't an object with a minimal one.
        services.describeTab = [this, profileID](const Uuid& extensionID, const BrowserTab& tab) {
            return extensionTabCalls_ ? extensionTabCalls_->describe(profileID, extensionID, tab)
                                      : JsonValue();
        };
        services.showError = [this, profileID](const std::optional<std::string>& text,
                                               const std::string& clearingPrefix) {
            // Text replaces whatever error the window shows. Without text, the error is cleared
            // only if it begins with clearingPrefix: for the prefix "Install", "Install failed"
            // goes but "Page not found" stays. An empty prefix clears nothing, so a message from
            // elsewhere isn't wiped by accident.
            auto* window = extensionWindow(profileID);
            if (!window) return;
            if (text)
                window->error = *text;
            else if (window->error.get() && !clearingPrefix.empty() &&
                     window->error.get()->starts_with(clearingPrefix))
                window->error = std::nullopt;
        };
        return services;
    });
}

// Keeps the runtime's order and adds the names, which only the profile's records hold. The profile
// is fetched once before the loop because each fetch copies it whole, and a record that is missing
// or unnamed shows as "extension".
std::vector<ExtensionMenu> ExtensionManager::menuItems(const MenuContext& context) const {
    std::vector<ExtensionMenu> menus;
    if (disposed_ || !services_.runtime) return menus;
    auto profile = services_.profile ? services_.profile() : std::nullopt;
    for (auto& [recordID, items] : services_.runtime->menuItems(context)) {
        std::string name;
        if (profile)
            for (const auto& record : profile->extensions)
                if (record.id == recordID) name = record.name;
        menus.push_back({recordID, name.empty() ? std::string("extension") : name, std::move(items)});
    }
    return menus;
}

// The manager's parts that read a tab, which the extensions' area doesn't know, live here, where
// the two meet.

// The tab as the extension's other calls know it, so it can script or change it; the user's
// click shows the extension the page it was made on.
JsonValue ExtensionManager::describedTab(const Uuid& extensionID, const BrowserTab& tab) const {
    JsonValue described;
    if (services_.describeTab) described = services_.describeTab(extensionID, tab);
    if (!described.isObject()) described = JsonValue::object({{"active", true}});
    // Title and address are written over whatever describeTab gave, even if it withheld them. Use
    // this only where the extension may know the page, such as after a click; menuShown avoids it
    // otherwise.
    described["title"] = tab.title.get();
    if (tab.url.get()) described["url"] = tab.url.get()->absoluteString();
    return described;
}

void ExtensionManager::clickMenuItem(const Uuid& recordID, const JsonValue& itemID,
                                     const MenuContext& context, const BrowserTab& tab) {
    // A tab from another profile is refused, so its title and address can't reach this profile's
    // extensions.
    if (disposed_ || !services_.runtime || tab.profileID != profileID) return;
    services_.runtime->clickMenuItem(recordID, itemID, context, describedTab(recordID, tab));
}

void ExtensionManager::menuShown(const std::vector<ExtensionMenu>& shown, const MenuContext& context,
                                 const BrowserTab& tab) {
    if (disposed_ || !services_.runtime || tab.profileID != profileID) return;
    // The callback runs for an extension record and builds that extension's own arguments; nullopt
    // means it doesn't hear the event. This way two extensions can get different details about the
    // same menu.
    services_.runtime->dispatchEvent(
        "menus.onShown", [&](const InstalledExtension& record) -> std::optional<JsonValue> {
            if (!holdsApiPermission(record, "menus")) return std::nullopt;
            // Stays empty when the extension has no items in this menu, and the event is sent all
            // the same.
            std::vector<ShownMenuItem> items;
            for (const auto& menu : shown)
                if (menu.recordID == record.id) items = menu.items;
            // Every extension with menus hears the menu open; only one that may read the page
            // hears which page it is.
            bool readsPage =
                std::any_of(record.hosts.begin(), record.hosts.end(), [&](const std::string& host) {
                    // A host entry that doesn't parse matches nothing, so it grants no sight of
                    // the page.
                    auto pattern = ExtensionMatchPattern::parse(host);
                    return pattern && pattern->matches(context.pageURL);
                });
            // With a matching host the tab carries its title and address. Without one the
            // extension gets just what describeTab allows it, and menuShownInfo is told the same
            // through readsPage, so the two arguments agree.
            JsonValue described = readsPage               ? describedTab(record.id, tab)
                                  : services_.describeTab ? services_.describeTab(record.id, tab)
                                                          : JsonValue();
            // describedTab has this fallback built in, but the other two branches don't, and the
            // event's second argument must be an object.
            if (!described.isObject()) described = JsonValue::object({{"active", true}});
            return JsonValue::array({menuShownInfo(items, context, readsPage), described});
        });
}

// The tab serves only to check the profile; the event itself carries no arguments, which the empty
// array expresses.
void ExtensionManager::menuHidden(const BrowserTab& tab) {
    if (disposed_ || !services_.runtime || tab.profileID != profileID) return;
    services_.runtime->dispatchEvent("menus.onHidden", [](const InstalledExtension& record) -> std::optional<JsonValue> {
        if (!holdsApiPermission(record, "menus")) return std::nullopt;
        return JsonValue::array();
    });
}

// Call it with true before an import and false after it, so extensions that hold back during the
// first event hear the second. It needs no tab, since bookmarks belong to the profile as a whole.
void ExtensionManager::bookmarkImport(bool began) {
    if (disposed_ || !services_.runtime) return;
    services_.runtime->dispatchEvent(began ? "bookmarks.onImportBegan" : "bookmarks.onImportEnded",
                                     [](const InstalledExtension& record) -> std::optional<JsonValue> {
                                         if (!holdsApiPermission(record, "bookmarks")) return std::nullopt;
                                         return JsonValue::array();
                                     });
}

// Ends in one of three ways: an open pop-up closes, a pop-up opens, or the extension gets a click
// event. An extension whose action has a pop-up page therefore gets no click event from here.
void ExtensionManager::performAction(const Uuid& extensionID, const Uuid& windowID,
                                     const BrowserTab* selectedTab) {
    auto found = contexts->find(extensionID);
    if (disposed_ || found == contexts->end() || !selectedTab || selectedTab->profileID != profileID) return;
    // Pressing again in the same window closes the pop-up. This comes before the enabled check, so
    // a pop-up can still be closed after its action was turned off. Pressed in another window, the
    // pop-up moves there, as the manager holds only one.
    if (popup.get() && popup.get()->recordID == extensionID && popup.get()->windowID == windowID) {
        popup = std::nullopt;
        return;
    }
    const auto& action = found->second.action;
    // As the strip shows it for the tab: turned off there, or a page action not shown there.
    std::optional<std::int64_t> tabNumber;
    // Without an integer id the number stays unset, and the checks below run with no particular
    // tab in mind.
    if (services_.describeTab)
        if (auto described = services_.describeTab(extensionID, *selectedTab); described["id"].isInteger())
            tabNumber = described["id"].asInteger();
    if (!action.enabled(tabNumber) || !action.shown(tabNumber)) return;
    if (auto page = action.popup(); !page.empty()) {
        auto profile = services_.profile ? services_.profile() : std::nullopt;
        std::string title;
        if (profile)
            for (const auto& record : profile->extensions)
                if (record.id == extensionID) title = record.name;
        // Setting the value is all that opens the pop-up here. No runtime is needed for it, which
        // is why that test comes only afterwards.
        popup = ExtensionPopup{extensionID, windowID, found->second.baseURL + page,
                               title.empty() ? std::string("extension") : title};
        return;
    }
    if (!services_.runtime) return;
    services_.runtime->performAction(extensionID, describedTab(extensionID, *selectedTab));
}

// Returns whether the key was used up, so the caller can pass on one that wasn't. If two
// extensions claim the same key, the first in the contexts' order gets it and the search ends.
bool ExtensionManager::runCommandKey(const std::string& accelerator, const Uuid& windowID,
                                     const BrowserTab* selectedTab) {
    if (disposed_) return false;
    for (const auto& [recordID, context] : contexts.get())
        for (const auto& command : context.commands) {
            // An empty shortcut means the command has no key, whatever its accelerator holds.
            if (command.shortcut.empty() || command.accelerator != accelerator) continue;
            // Gives up here without trying further matches, as they would need a tab of this
            // profile just the same.
            if (!selectedTab || selectedTab->profileID != profileID) return false;
            if (isActionCommand(command.name)) {
                // The action command behaves like a press on the button, so it too can open or
                // close the pop-up. The key counts as used even if the action turns out to be
                // disabled for the tab.
                performAction(recordID, windowID, selectedTab);
            } else if (services_.runtime) {
                services_.runtime->runCommand(recordID, command.name, describedTab(recordID, *selectedTab));
            }
            return true;
        }
    return false;
}

// Gathers the keys of every live profile, while runExtensionCommandKey asks only the profile of
// one window. A key set by another profile's extension can thus be in this set and still come back
// unused.
std::set<std::string> BrowserApplication::extensionCommandKeys() const {
    std::set<std::string> keys;
    for (const auto& [id, runtime] : runtimes_->all())
        for (const auto& [recordID, context] : runtime->extensions().contexts.get())
            for (const auto& command : context.commands)
                if (!command.shortcut.empty()) keys.insert(command.accelerator);
    return keys;
}

bool BrowserApplication::runExtensionCommandKey(const std::string& accelerator) {
    // With no focused window the front one stands in, so the key still reaches an extension. With
    // no window at all, or no runtime for its profile, the result is false.
    auto* window = coordinator ? coordinator->focused() : nullptr;
    if (!window && !windows.get().empty()) window = windows.get().front().get();
    auto* live = window ? runtime(window->selectedProfileID.get()) : nullptr;
    return live && live->extensions().runCommandKey(accelerator, window->id, window->selectedTab().get());
}

}  // namespace mirl
