/*
 * Answers extensions' calls about tabs, windows and tab groups, and turns the browser's own
 * changes into extension events. Extensions know things by integers, and number tables map these
 * to the browser's IDs. windows() builds a fresh snapshot of one profile, from which most answers,
 * indexes and events are read. answer() picks the work by API name, while relay() handles changes
 * and compares them with what was last reported. Moving a tab between windows makes a new tab, and
 * both halves cooperate to present it as the same one. Slow calls return a ticket, and the result
 * is fetched later.
 */
#include "core/app/ExtensionTabCalls.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "core/app/BrowserApplication.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionManager.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/ExtensionWindow.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

namespace {

const char* displayStateName(NativeWindow::DisplayState state) {
    switch (state) {
        case NativeWindow::DisplayState::minimized:
            return "minimized";
        case NativeWindow::DisplayState::maximized:
            return "maximized";
        case NativeWindow::DisplayState::fullScreen:
            return "fullscreen";
        default:
            return "normal";
    }
}

// A name it does not know becomes the normal state, not an error.
NativeWindow::DisplayState displayStateNamed(const std::string& name) {
    if (name == "minimized") return NativeWindow::DisplayState::minimized;
    if (name == "maximized") return NativeWindow::DisplayState::maximized;
    if (name == "fullscreen") return NativeWindow::DisplayState::fullScreen;
    return NativeWindow::DisplayState::normal;
}

constexpr const char* privateWindowRefusal = "A private window cannot share this extension's profile.";

ExtensionCallError wrong(const std::string& api) {
    return ExtensionCallError("Wrong arguments for " + api + ".");
}

// Returns a reference into the profile's own list, so it must not be kept for work that finishes
// later; discardTab copies the ID for that reason. A missing profile and a missing extension give
// the same error.
const InstalledExtension& recordOf(const Profile* profile, const Uuid& recordID) {
    if (profile)
        for (const auto& record : profile->extensions)
            if (record.id == recordID) return record;
    throw ExtensionCallError("The extension is not loaded.");
}

// An address a call names: whole, or a path inside the extension.
Url addressOf(const std::string& text, const InstalledExtension& record) {
    // The scheme is compared in lower case, so "JavaScript:" is caught as well. Text without a
    // scheme goes on to be read as a path inside the extension.
    if (auto url = Url::parse(text); url && url->scheme()) {
        // A script address would run in whatever page the tab shows, grant or no grant.
        if (asciiLowercased(*url->scheme()) == "javascript")
            throw ExtensionCallError(
                "JavaScript URLs are not allowed in chrome.tabs. Use chrome.scripting.executeScript "
                "instead.");
        // Extensions get no access to local files here.
        if (asciiLowercased(*url->scheme()) == "file")
            throw ExtensionCallError("Cannot navigate to a file URL without local file access.");
        return *url;
    }
    // Leading slashes are removed because the base already ends in one: "/options.html" and
    // "options.html" both become the extension's base address followed by "options.html". Text
    // made only of slashes gives the base itself.
    std::string base = "webkit-extension://" + asciiLowercased(ExtensionManager::extensionKey(record)) + "/";
    std::string path = text;
    path.erase(0, path.find_first_not_of('/'));
    if (auto url = Url::parse(base + path)) return *url;
    throw ExtensionCallError("Invalid url: " + text);
}

bool holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The window's part the extension's calls change must show the extension's profile, as focusing
// it does: the window's group and order operations work on the profile it shows.
void show(BrowserWindowState& window, const Uuid& profileID) {
    if (window.selectedProfileID.get() != profileID) window.selectProfile(profileID, false);
}

ExtensionCallError noGroup(std::int64_t number) {
    return ExtensionCallError("No group with id: " + std::to_string(number) + ".");
}

bool populated(const JsonValue& details) {
    if (!details.isObject()) return false;
    return boolMember(details, "populate").value_or(false);
}

// One entry per application, keyed by its address. A second object for the same application would
// take the first one's place in the table.
std::map<const ApplicationState*, ExtensionTabCalls*>& registered() {
    static std::map<const ApplicationState*, ExtensionTabCalls*> table;
    return table;
}

}  // namespace

ExtensionTabCalls::ExtensionTabCalls(BrowserApplication& application) : application_(application) {
    registered()[&application] = this;
    // The engine is reached through this replaceable function. The methods that use it accept both
    // an empty function and a null engine, and then send no events.
    engineFor = [this](const Uuid& profileID) { return application_.extensionRuntime(profileID); };
}

ExtensionTabCalls::~ExtensionTabCalls() {
    *alive_ = false;
    registered().erase(&application_);
}

// Null before the object is made and after it is destroyed, so callers have to check.
ExtensionTabCalls* ExtensionTabCalls::of(const ApplicationState& application) {
    auto found = registered().find(&application);
    return found == registered().end() ? nullptr : found->second;
}

// Looks the extension up by ID on each call and gives a JSON null when the profile or extension
// has gone. This suits callbacks that run after the call that started them has returned.
JsonValue ExtensionTabCalls::describe(const Uuid& profileID, const Uuid& recordID, const BrowserTab& tab) {
    const Profile* profile = application_.profile(profileID);
    if (!profile) return JsonValue();
    for (const auto& record : profile->extensions)
        if (record.id == recordID) return describeTab(profileID, record, tab);
    return JsonValue();
}

// Takes a snapshot of the windows that have a workspace for the profile. Tabs come from the
// window's records but are described from the live tab, and records without a live tab are left
// out. An index therefore counts the tabs listed here and may differ from the position in the
// records, which is why code that changes records matches them by ID. Without a runtime for the
// profile the windows are listed with no tabs.
std::vector<ExtensionWindowFacts> ExtensionTabCalls::windows(const Uuid& profileID) {
    std::vector<ExtensionWindowFacts> out;
    const Profile* profile = application_.profile(profileID);
    auto* runtime =
        application_.runtimes().count(profileID) ? application_.runtimes().at(profileID).get() : nullptr;
    auto* focused = application_.coordinator ? application_.coordinator->focused() : nullptr;
    for (const auto& window : application_.windows.get()) {
        auto workspace = window->tabStrip.workspaces.find(profileID);
        if (workspace == window->tabStrip.workspaces.end()) continue;
        ExtensionWindowFacts facts;
        facts.id = windowNumbers_.number(window->id);
        // Both conditions count: a focused window that shows another profile is reported as not
        // focused to this one.
        facts.focused = window.get() == focused && window->selectedProfileID.get() == profileID;
        facts.isPrivate = profile && profile->privateMode;
        if (auto* native = window->nativeWindow()) {
            if (auto size = native->contentSize()) {
                facts.width = static_cast<int>(size->width);
                facts.height = static_cast<int>(size->height);
            }
            facts.state = displayStateName(native->displayState());
        }
        // The sidebar's multi-selection is the window's, for the profile it shows.
        const std::set<Uuid>* highlighted =
            window->selectedProfileID.get() == profileID ? &window->tabList.selectedTabIDs.get() : nullptr;
        // Groups come from two places, the profile's pinned groups and the window's own. A tab
        // whose group is in neither keeps the default group number, so an extension is not given a
        // group that groups() would not list for it.
        std::set<Uuid> groupIDs;
        if (profile && profile->pinnedGroups)
            for (const auto& group : *profile->pinnedGroups) groupIDs.insert(group.id);
        if (workspace->second.groups)
            for (const auto& group : *workspace->second.groups) groupIDs.insert(group.id);
        std::vector<ExtensionTabFacts> unpinned;
        for (const auto& saved : workspace->second.tabs) {
            auto tab = runtime ? runtime->tab(saved.id) : nullptr;
            if (!tab || tab->isDisposed.get()) continue;
            ExtensionTabFacts described;
            described.id = tabNumbers_.number(tab->id);
            described.windowID = facts.id;
            described.active = workspace->second.selectedTab == tab->id;
            described.highlighted = highlighted && highlighted->count(tab->id);
            described.discarded = tab->sleeping.get();
            if (tab->groupID && groupIDs.count(*tab->groupID)) described.groupID = groupNumbers_.number(*tab->groupID);
            described.pinned = tab->pinned.get();
            described.loading = tab->loading.get();
            // One source that is neither paused nor muted is enough to make the tab audible.
            for (const auto& source : tab->mediaSources.media.get())
                described.audible = described.audible || (!source.paused && !source.muted);
            described.isPrivate = facts.isPrivate;
            described.title = tab->title.get();
            if (tab->url.get()) described.url = tab->url.get()->absoluteString();
            (described.pinned ? facts.tabs : unpinned).push_back(std::move(described));
        }
        // Pinned tabs come before the others, whatever order the records keep.
        for (auto& tab : unpinned) facts.tabs.push_back(std::move(tab));
        // Numbered only after the two parts are joined. Records in the order A, pinned B, C give B
        // index 0, A index 1 and C index 2.
        for (std::size_t i = 0; i < facts.tabs.size(); ++i) facts.tabs[i].index = static_cast<std::int64_t>(i);
        out.push_back(std::move(facts));
    }
    return out;
}

// Searches only the given profile's runtime, so the number of another profile's tab gives null
// just as an unknown number does. Callers turn null into the "No tab with id" error.
std::shared_ptr<BrowserTab> ExtensionTabCalls::tab(const Uuid& profileID, std::int64_t number) const {
    auto id = tabNumbers_.id(number);
    auto runtime = application_.runtimes().find(profileID);
    if (!id || runtime == application_.runtimes().end()) return nullptr;
    auto tab = runtime->second->tab(*id);
    // Only tabs a window of the profile holds: a tab being made or gone isn't the extension's.
    if (!tab || tab->isDisposed.get() || !BrowserWindowState::owner(*tab)) return nullptr;
    return tab;
}

// The window has to hold a workspace for the profile; one that exists without it gives null. The
// application's list keeps ownership of the result.
BrowserWindowState* ExtensionTabCalls::window(const Uuid& profileID, std::int64_t number) const {
    auto id = windowNumbers_.id(number);
    if (!id) return nullptr;
    for (const auto& window : application_.windows.get())
        if (window->id == *id && window->tabStrip.workspaces.count(profileID)) return window.get();
    return nullptr;
}

// None when the application offers no window for extensions, or one where the profile has no
// workspace.
std::optional<std::int64_t> ExtensionTabCalls::currentWindow(const Uuid& profileID) {
    auto* window = application_.extensionWindow(profileID);
    if (!window || !window->tabStrip.workspaces.count(profileID)) return std::nullopt;
    return windowNumbers_.number(window->id);
}

// None for a tab that no window lists yet or any more. relay() depends on that difference when a
// tab has just been opened.
std::optional<ExtensionTabFacts> ExtensionTabCalls::tabFacts(const Uuid& profileID, const Uuid& tabID) {
    auto number = tabNumbers_.number(tabID);
    for (const auto& window : windows(profileID))
        for (const auto& facts : window.tabs)
            if (facts.id == number) return facts;
    return std::nullopt;
}

// Works in three stages. The first switch takes the kinds that concern windows, or tabs that are
// arriving, leaving or closing, and these return early. Then events of a tab in the middle of a
// move are held back. The remaining kinds need the tab's facts from the snapshot and are sent by
// the second switch. An event without a tab, or whose tab cannot be described, ends without a
// report.
void ExtensionTabCalls::relay(const Uuid& profileID, const WebExtensionController::Event& event,
                              ExtensionRuntime& engine) {
    using Kind = WebExtensionController::Event::Kind;
    // The user's changes to groups come along with the tab changes they make.
    reportGroups(profileID);
    auto windowNumber = [&]() -> std::optional<std::int64_t> {
        auto* store = event.window ? event.window->store() : nullptr;
        if (!store) return std::nullopt;
        return windowNumbers_.number(store->id);
    };
    // A tab on its way to another window: what the two windows do with it meanwhile is the move.
    const bool transferring = transfer_ && event.tab && transfer_->made && *transfer_->made == event.tab->id;
    switch (event.kind) {
        // Has to run while the old window still lists the tab, since the old position is read from
        // the snapshot. It opens the transfer that the later open, activate and attach events are
        // checked against.
        case Kind::detachTab: {
            if (!event.tab) return;
            auto facts = tabFacts(profileID, event.tab->id);
            if (!facts) return;
            transfer_ = Transfer{event.tab->id, facts->id, std::nullopt, false};
            // Remembers the old tab, so that its closing at the end of the move is not reported as
            // a removal.
            movedAway_.insert(event.tab->id);
            JsonValue arguments = JsonValue::array(
                {facts->id, JsonValue::object({{"oldWindowId", facts->windowID}, {"oldPosition", facts->index}})});
            return engine.dispatchEvent("tabs.onDetached", [&](const InstalledExtension&) { return arguments; });
        }
        case Kind::attachTab: {
            // Only the attachment that belongs to the transfer in progress is accepted.
            if (!transfer_ || !event.detachedTab || event.detachedTab->id != transfer_->left) return;
            Transfer done = *transfer_;
            transfer_.reset();
            // Nothing arrived: the tab stays where it was.
            if (!event.tab) {
                movedAway_.erase(done.left);
                return;
            }
            // The arriving tab takes over the old number, so the extension sees one tab that
            // changed windows.
            tabNumbers_.rebind(event.tab->id, done.number);
            auto facts = tabFacts(profileID, event.tab->id);
            if (!facts) return;
            // Stores the state on arrival as the base for the next comparison; otherwise the next
            // update would be compared with the tab as it was in the old window.
            reportedTabs_[facts->id] = *facts;
            JsonValue arguments = JsonValue::array(
                {facts->id, JsonValue::object({{"newWindowId", facts->windowID}, {"newPosition", facts->index}})});
            engine.dispatchEvent("tabs.onAttached", [&](const InstalledExtension&) { return arguments; });
            // An activation seen during the move was only noted. It is sent after the attachment,
            // so the extension knows the tab's new window before hearing that the tab is active
            // there.
            if (done.activated) {
                JsonValue activated =
                    JsonValue::array({JsonValue::object({{"tabId", facts->id}, {"windowId", facts->windowID}})});
                engine.dispatchEvent("tabs.onActivated", [&](const InstalledExtension&) { return activated; });
            }
            return reportHighlights(profileID, facts->windowID, engine);
        }
        case Kind::highlightTabs: {
            if (auto number = windowNumber()) reportHighlights(profileID, *number, engine);
            return;
        }
        case Kind::closeTab: {
            if (!event.tab) return;
            // Nonzero when the tab was closed as the last step of a move; the mark is used up here
            // and nothing is sent.
            if (movedAway_.erase(event.tab->id)) return;
            reportedTabs_.erase(tabNumbers_.number(event.tab->id));
            // The window comes from the tab itself and not from the snapshot, because a closing
            // tab may no longer be listed.
            JsonValue arguments =
                JsonValue::array({tabNumbers_.number(event.tab->id),
                                  JsonValue::object({{"windowId", windowNumbers_.number(event.tab->windowID)},
                                                     {"isWindowClosing", event.windowIsClosing}})});
            return engine.dispatchEvent("tabs.onRemoved",
                                        [&](const InstalledExtension&) { return arguments; });
        }
        case Kind::openWindow:
        case Kind::focusWindow:
        case Kind::closeWindow: {
            auto number = windowNumber();
            if (!number) return;
            if (event.kind == Kind::openWindow) {
                // The description is made for each listener, as it depends on that extension's
                // record, and it leaves out the tabs. The removal and focus events carry just the
                // window's number.
                for (const auto& facts : windows(profileID))
                    if (facts.id == *number)
                        engine.dispatchEvent("windows.onCreated", [&](const InstalledExtension& record) {
                            return JsonValue::array({describeExtensionWindow(facts, record, false)});
                        });
                return;
            }
            JsonValue arguments = JsonValue::array({*number});
            return engine.dispatchEvent(
                event.kind == Kind::closeWindow ? "windows.onRemoved" : "windows.onFocusChanged",
                [&](const InstalledExtension&) { return arguments; });
        }
        default:
            break;
    }
    if (!event.tab) return;
    // While a transfer waits for its tab, the next tab opened is taken to be the arriving one.
    // Rebinding at this point gives it the old number from its first event on, and no
    // tabs.onCreated is sent.
    if (transfer_ && !transfer_->made && event.kind == Kind::openTab) {
        // The tab the other window makes for the one on its way keeps that one's number.
        transfer_->made = event.tab->id;
        tabNumbers_.rebind(event.tab->id, transfer_->number);
        return;
    }
    // What happens to the arriving tab before it is attached is part of the move. Of these events
    // only the activation is kept, for the attachment to report.
    if (transferring) {
        if (event.kind == Kind::activateTab) transfer_->activated = true;
        return;
    }
    auto facts = tabFacts(profileID, event.tab->id);
    if (!facts && event.kind == Kind::openTab) {
        // A new tab is heard of before its window lists it: what it is already says enough.
        const BrowserTab& tab = *event.tab;
        // Only what the tab itself knows is filled in; its index and group keep their defaults.
        facts = ExtensionTabFacts{};
        facts->id = tabNumbers_.number(tab.id);
        facts->windowID = windowNumbers_.number(tab.windowID);
        const Profile* profile = application_.profile(profileID);
        facts->isPrivate = profile && profile->privateMode;
        facts->pinned = tab.pinned.get();
        facts->loading = tab.loading.get();
        facts->title = tab.title.get();
        if (tab.url.get()) facts->url = tab.url.get()->absoluteString();
    }
    if (!facts) return;
    switch (event.kind) {
        case Kind::openTab:
            reportedTabs_[facts->id] = *facts;
            return engine.dispatchEvent("tabs.onCreated", [&](const InstalledExtension& record) {
                return JsonValue::array({describeExtensionTab(*facts, record)});
            });
        case Kind::activateTab: {
            JsonValue arguments =
                JsonValue::array({JsonValue::object({{"tabId", facts->id}, {"windowId", facts->windowID}})});
            engine.dispatchEvent("tabs.onActivated", [&](const InstalledExtension&) { return arguments; });
            // The selected tab is always among the highlighted ones.
            return reportHighlights(profileID, facts->windowID, engine);
        }
        case Kind::zoomTab: {
            JsonValue arguments = JsonValue::array({JsonValue::object(
                {{"tabId", facts->id},
                 {"oldZoomFactor", event.oldZoom},
                 {"newZoomFactor", event.newZoom},
                 {"zoomSettings", JsonValue::object({{"mode", "automatic"}, {"scope", "per-origin"}})}})});
            return engine.dispatchEvent("tabs.onZoomChange", [&](const InstalledExtension&) { return arguments; });
        }
        case Kind::moveTab: {
            // The old index comes with the event, and the new one is read from the snapshot, so
            // the move must be complete by the time the event arrives.
            JsonValue arguments = JsonValue::array(
                {facts->id, JsonValue::object({{"windowId", facts->windowID},
                                               {"fromIndex", static_cast<std::int64_t>(event.fromIndex)},
                                               {"toIndex", facts->index}})});
            return engine.dispatchEvent("tabs.onMoved", [&](const InstalledExtension&) { return arguments; });
        }
        case Kind::changeTabProperties: {
            // Each report names what changed since the last one, which a record update without a
            // change for extensions doesn't repeat.
            auto last = reportedTabs_.find(facts->id);
            // Copied before the stored state is replaced, so that each listener's changes are
            // worked out against the same earlier state. A tab never reported has none.
            std::optional<ExtensionTabFacts> before;
            if (last != reportedTabs_.end()) before = last->second;
            reportedTabs_[facts->id] = *facts;
            return engine.dispatchEvent(
                "tabs.onUpdated", [&](const InstalledExtension& record) -> std::optional<JsonValue> {
                    auto changes = extensionTabChanges(before, *facts, record);
                    // What counts as a change depends on the extension's record, so one extension
                    // may hear of an update that another is spared.
                    if (changes.size() == 0) return std::nullopt;
                    return JsonValue::array(
                        {facts->id, std::move(changes), describeExtensionTab(*facts, record)});
                });
        }
        default:
            return;
    }
}

// Sends the window's highlighted tabs only when the list differs from the last one sent. The
// active tab counts as highlighted even without a multi-selection: with tab 3 active and 5 also
// chosen, the list holds both. If 3 and 5 were the last list sent, a second call does nothing. An
// empty list is not reported and leaves the remembered one as it was.
void ExtensionTabCalls::reportHighlights(const Uuid& profileID, std::int64_t windowNumber, ExtensionRuntime& engine) {
    std::vector<std::int64_t> highlighted;
    for (const auto& facts : windows(profileID))
        if (facts.id == windowNumber)
            for (const auto& tab : facts.tabs)
                if (tab.active || tab.highlighted) highlighted.push_back(tab.id);
    if (highlighted.empty()) return;
    auto& reported = reportedHighlights_[windowNumber];
    if (reported == highlighted) return;
    reported = highlighted;
    JsonValue tabIDs = JsonValue::array();
    for (auto number : highlighted) tabIDs.push_back(number);
    JsonValue arguments =
        JsonValue::array({JsonValue::object({{"windowId", windowNumber}, {"tabIds", std::move(tabIDs)}})});
    engine.dispatchEvent("tabs.onHighlighted", [&](const InstalledExtension&) { return arguments; });
}

// Gives a JSON null when no window of the profile lists the tab, for instance when it closed in
// the meantime.
JsonValue ExtensionTabCalls::describeTab(const Uuid& profileID, const InstalledExtension& record,
                                         const BrowserTab& tab) {
    for (const auto& window : windows(profileID))
        for (const auto& facts : window.tabs)
            if (facts.id == tabNumbers_.number(tab.id)) return describeExtensionTab(facts, record);
    return JsonValue();
}

// Picks the work by comparing the API name in turn and throws ExtensionCallError for whatever it
// refuses, including an unknown name. The extension's record is found first, so a call for an
// extension that is no longer in the profile fails before anything changes. A JSON null argument
// means that the extension left it out. The branches before the group report return early, so a
// new call that touches groups belongs after it.
JsonValue ExtensionTabCalls::answer(const Uuid& profileID, const Uuid& recordID, const std::string& api,
                                    const JsonValue& args) {
    const InstalledExtension& record = recordOf(application_.profile(profileID), recordID);
    auto tabNumberArgument = [&](const JsonValue& value) {
        if (!value.isInteger()) throw wrong(api);
        return value.asInteger();
    };
    auto noTab = [](std::int64_t number) {
        return ExtensionCallError("No tab with id: " + std::to_string(number) + ".");
    };
    auto noWindow = [](std::int64_t number) {
        return ExtensionCallError("No window with id: " + std::to_string(number) + ".");
    };
    if (api == "tabs.query") {
        JsonValue found = JsonValue::array();
        for (const auto& facts :
             queryExtensionTabs(windows(profileID), args[0], currentWindow(profileID), record))
            found.push_back(describeExtensionTab(facts, record));
        return found;
    }
    if (api == "tabs.get") {
        auto number = tabNumberArgument(args[0]);
        auto live = tab(profileID, number);
        if (!live) throw noTab(number);
        return describeTab(profileID, record, *live);
    }
    if (api == "tabs.create")
        return createTab(profileID, record, args[0].isNull() ? JsonValue::object() : args[0]);
    if (api == "tabs.update") {
        std::optional<std::int64_t> number;
        if (!args[0].isNull()) number = tabNumberArgument(args[0]);
        return updateTab(profileID, record, number, args[1]);
    }
    if (api == "tabs.reload") {
        std::shared_ptr<BrowserTab> live;
        if (!args[0].isNull()) {
            auto number = tabNumberArgument(args[0]);
            live = tab(profileID, number);
            if (!live) throw noTab(number);
        } else if (auto* current = application_.extensionWindow(profileID)) {
            live = current->selectedTab();
            // The window may be showing another profile, whose selected tab this extension must
            // not reach.
            if (live && live->profileID != profileID) live = nullptr;
        }
        if (!live) throw ExtensionCallError("No current tab.");
        if (boolMember(args[1], "bypassCache").value_or(false))
            live->reloadFromOrigin();
        else
            live->reload();
        return JsonValue();
    }
    if (api == "tabs.remove") {
        std::vector<std::int64_t> numbers;
        if (args[0].isArray())
            for (const auto& item : args[0].asArray()) numbers.push_back(tabNumberArgument(item));
        else
            numbers.push_back(tabNumberArgument(args[0]));
        // All numbers are resolved before the first tab is asked to close, so with 4 valid and 9
        // unknown the call fails and 4 stays open.
        std::vector<std::shared_ptr<BrowserTab>> closing;
        for (auto number : numbers) {
            auto live = tab(profileID, number);
            if (!live) throw noTab(number);
            closing.push_back(std::move(live));
        }
        // The page may still ask to confirm leaving, as for the user's close.
        for (const auto& live : closing)
            if (auto* owner = BrowserWindowState::owner(*live)) owner->requestCloseTab(*live);
        return JsonValue();
    }
    if (api == "tabs.duplicate") {
        auto number = tabNumberArgument(args[0]);
        auto live = tab(profileID, number);
        if (!live) throw noTab(number);
        auto* owner = BrowserWindowState::owner(*live);
        if (!owner) return JsonValue();
        // A tab without an address duplicates into the window's new-tab page.
        auto made = owner->openTab(live->url.get(), live->profileID, false, nullptr, true);
        return made ? describeTab(profileID, record, *made) : JsonValue();
    }
    // Reports group changes made before this call and sets the state to compare with. The first
    // report for a profile only records, so without this step a group made by the call itself
    // could become part of that first record and its creation would go unsaid.
    reportGroups(profileID);
    if (api == "tabs.settled") {
        if (!args[0].isInteger()) throw wrong(api);
        // The ticket has to belong to the asking extension and be ready; each failing case gives
        // the same error. An answer can be taken once, as it is moved out and its entry erased
        // before it is returned. A failed one carries its message as the value and is thrown here.
        auto found = settled_.find(args[0].asInteger());
        if (found == settled_.end() || found->second.recordID != recordID || !found->second.ready)
            throw ExtensionCallError("The answer is not ready.");
        Settled answered = std::move(found->second);
        settled_.erase(found);
        if (!answered.ok) throw ExtensionCallError(answered.value.isString() ? answered.value.asString() : "");
        return answered.value;
    }
    if (api == "tabs.move") return moveTabs(profileID, record, args[0], args[1]);
    if (api == "tabs.goBack" || api == "tabs.goForward") {
        auto live = namedTab(profileID, args[0], api);
        bool back = api == "tabs.goBack";
        // A sleeping tab's history waits in its record until it wakes.
        WebPage* view = live->existingWebView().get();
        // A tab with no page at present gets the same error as one with no history in that
        // direction.
        if (!view || !(back ? view->canGoBack() : view->canGoForward()))
            throw ExtensionCallError(back ? "Cannot find a previous page in history."
                                          : "Cannot find a next page in history.");
        if (back)
            view->goBack();
        else
            view->goForward();
        return JsonValue();
    }
    if (api == "tabs.getZoom") {
        auto live = namedTab(profileID, args[0], api);
        const auto& view = live->existingWebView();
        // A tab without a page reports the plain zoom of 1.0.
        return view ? view->pageZoom() : 1.0;
    }
    if (api == "tabs.setZoom") {
        auto live = namedTab(profileID, args[0], api);
        double factor = extensionZoomFactor(args[1]);
        // The window's own zoom keeps it for the site, as the user's does; a tab in the
        // background takes it for its page alone.
        auto* owner = BrowserWindowState::owner(*live);
        if (owner && owner->selectedProfileID.get() == profileID && owner->selectedTab() == live)
            owner->setZoom(factor);
        // After the window's own zoom the page may have the factor already. The tolerance then
        // skips setting it again and telling the controller of a second change. A page still at
        // another factor is set here, with the old value read first because the event reports
        // both.
        if (WebPage* view = live->webView(); view && std::abs(view->pageZoom() - factor) > 0.0001) {
            const double previous = view->pageZoom();
            view->setPageZoom(factor);
            if (auto* runtime = application_.runtime(profileID))
                runtime->extensions().controller().didZoomTab(*live, previous, factor);
        }
        return JsonValue();
    }
    if (api == "tabs.getZoomSettings") {
        // Called for its check alone: it throws when the tab does not exist. The answer is the
        // same for each tab.
        namedTab(profileID, args[0], api);
        return JsonValue::object({{"mode", "automatic"}, {"scope", "per-origin"}, {"defaultZoomFactor", 1.0}});
    }
    if (api == "tabs.highlight") return highlight(profileID, record, args[0]);
    if (api == "tabs.group") return groupTabs(profileID, args[0]);
    if (api == "tabs.ungroup") return ungroupTabs(profileID, args[0]);
    if (api == "tabs.captureVisibleTab") return captureTab(profileID, record, args[0], args[1]);
    if (api == "tabs.discard") return discardTab(profileID, record, args[0]);
    if (api == "tabGroups.get") {
        if (!args[0].isInteger()) throw wrong(api);
        for (const auto& group : groups(profileID))
            if (group.id == args[0].asInteger()) return describeExtensionGroup(group);
        throw noGroup(args[0].asInteger());
    }
    if (api == "tabGroups.query") {
        JsonValue found = JsonValue::array();
        for (const auto& group :
             queryExtensionGroups(groups(profileID), args[0].isNull() ? JsonValue::object() : args[0],
                                  currentWindow(profileID)))
            found.push_back(describeExtensionGroup(group));
        return found;
    }
    if (api == "tabGroups.update") return updateGroup(profileID, args[0], args[1]);
    if (api == "tabGroups.move") return moveGroup(profileID, args[0], args[1]);
    if (api == "windows.getAll") {
        JsonValue all = JsonValue::array();
        for (const auto& facts : windows(profileID))
            all.push_back(describeExtensionWindow(facts, record, populated(args[0])));
        return all;
    }
    if (api == "windows.get" || api == "windows.getCurrent" || api == "windows.getLastFocused") {
        std::optional<std::int64_t> number;
        const JsonValue& details = api == "windows.get" ? args[1] : args[0];
        if (api == "windows.get") {
            if (!args[0].isInteger()) throw wrong(api);
            number = args[0].asInteger();
            // -2 stands for the current window. If there is none, the number becomes empty and the
            // search below falls back to the focused window.
            if (*number == -2) number = currentWindow(profileID);
        } else if (api == "windows.getCurrent") {
            number = currentWindow(profileID);
        }
        // getLastFocused leaves the number empty and so takes the window marked as focused. A
        // focused window that shows another profile is not marked, and the call then fails with
        // "No current window".
        for (const auto& facts : windows(profileID))
            if (number ? facts.id == *number : facts.focused)
                return describeExtensionWindow(facts, record, populated(details));
        if (api == "windows.get" && number) throw noWindow(*number);
        throw ExtensionCallError("No current window");
    }
    if (api == "windows.create")
        return createWindow(profileID, record, args[0].isNull() ? JsonValue::object() : args[0]);
    if (api == "windows.update") {
        if (!args[0].isInteger()) throw wrong(api);
        std::int64_t number = args[0].asInteger();
        // Without a current window the number stays -2, and the error below names it.
        if (number == -2) number = currentWindow(profileID).value_or(number);
        auto update = extensionWindowUpdate(args[1]);
        auto* target = window(profileID, number);
        if (!target) throw noWindow(number);
        auto* native = target->nativeWindow();
        if (!native) throw ExtensionCallError("window is closed");
        if (update.state) native->setDisplayState(displayStateNamed(*update.state));
        if (update.width || update.height) {
            // A side the extension did not give keeps its present length: a frame of 1200 by 800
            // with only a width of 900 asked for becomes 900 by 800.
            auto size = native->frameSize().value_or(NativeWindow::Size{});
            native->setFrameSize({update.width.value_or(size.width), update.height.value_or(size.height)});
        }
        // The window shows the extension's profile as it comes to the front.
        if (update.focused.value_or(false)) {
            target->selectProfile(profileID, false);
            native->orderFront();
        }
        // Listed again after the changes, so the answer is read from the window as it is now.
        for (const auto& facts : windows(profileID))
            if (facts.id == number) return describeExtensionWindow(facts, record, false);
        throw noWindow(number);
    }
    if (api == "windows.remove") {
        if (!args[0].isInteger()) throw wrong(api);
        auto* target = window(profileID, args[0].asInteger());
        if (!target || !target->nativeWindow()) throw ExtensionCallError("window is closed");
        target->nativeWindow()->performClose();
        return JsonValue();
    }
    throw ExtensionCallError("unsupported extension API: " + api);
}

// Opens the tab first, then sets its pin and position, saves its record and describes it. The
// window and the address are settled before the opening, so a wrong window number or a refused
// address leaves no stray tab behind. Without a window to use, the answer is a JSON null. The tab
// becomes active unless the extension says otherwise.
JsonValue ExtensionTabCalls::createTab(const Uuid& profileID, const InstalledExtension& record,
                                       const JsonValue& properties) {
    if (!properties.isObject()) throw wrong("tabs.create");
    BrowserWindowState* target = nullptr;
    if (const JsonValue* number = properties.find("windowId"); number && !number->isNull()) {
        if (!number->isInteger()) throw wrong("tabs.create");
        target = window(profileID, number->asInteger());
        if (!target)
            throw ExtensionCallError("No window with id: " + std::to_string(number->asInteger()) + ".");
    } else {
        target = application_.extensionWindow(profileID);
    }
    if (!target) return JsonValue();
    std::optional<Url> url;
    if (const std::string* text = stringMember(properties, "url"))
        url = extensionTabAddress(addressOf(*text, record));
    bool active = boolMember(properties, "active").value_or(true);
    auto made = target->openTab(url, profileID, false, nullptr, active);
    if (!made) return JsonValue();
    if (boolMember(properties, "pinned").value_or(false)) made->pinned = true;
    auto workspace = target->tabStrip.workspaces.find(profileID);
    if (auto index = numberMember(properties, "index");
        index && workspace != target->tabStrip.workspaces.end()) {
        // Works on a copy of the records: the new one is taken out and put back at the wanted
        // place, and the whole list is handed to setLayout. The size passed to newTabIndex is the
        // one after the removal, so with five records, the new one included, it is four. The
        // record is copied before the erase, which makes its iterator invalid.
        auto records = workspace->second.tabs;
        auto at = std::find_if(records.begin(), records.end(),
                               [&](const auto& saved) { return saved.id == made->id; });
        if (at != records.end()) {
            auto moved = *at;
            records.erase(at);
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(newTabIndex(
                                                 static_cast<std::int64_t>(*index), records.size())),
                           moved);
            target->tabStrip.setLayout(profileID, std::move(records), workspace->second.selectedTab);
        }
    }
    // Comes after setLayout, which puts back a copy of the record, so that the tab's present state
    // is what ends up saved.
    target->updateSavedTab(*made);
    return describeTab(profileID, record, *made);
}

// Applies the address, then the pin, then the activation, and answers with the tab as it is
// afterwards. A refused address throws before anything is changed. Without a number the call means
// the current window's selected tab.
JsonValue ExtensionTabCalls::updateTab(const Uuid& profileID, const InstalledExtension& record,
                                       std::optional<std::int64_t> number, const JsonValue& properties) {
    if (!properties.isObject()) throw wrong("tabs.update");
    std::shared_ptr<BrowserTab> live;
    if (number) {
        live = tab(profileID, *number);
        if (!live) throw ExtensionCallError("No tab with id: " + std::to_string(*number) + ".");
    } else if (auto* current = application_.extensionWindow(profileID)) {
        // No tab named: the current window's selected tab, when it is the profile's.
        live = current->selectedTab();
        if (live && live->profileID != profileID) live = nullptr;
    }
    if (!live) throw ExtensionCallError("No current tab.");
    auto* owner = BrowserWindowState::owner(*live);
    if (const std::string* text = stringMember(properties, "url")) live->load(addressOf(*text, record));
    if (auto pinned = boolMember(properties, "pinned")) {
        live->pinned = *pinned;
        if (owner) owner->updateSavedTab(*live);
    }
    // Only true has an effect: a tab cannot be made inactive without naming another. The window is
    // switched to the profile before the tab is selected, since it may be showing a different one.
    if (boolMember(properties, "active").value_or(false) && owner) {
        owner->selectProfile(profileID, false);
        owner->selectTab(*live);
        if (auto* native = owner->nativeWindow()) native->orderFront();
    }
    return describeTab(profileID, record, *live);
}

// Reads all addresses before it makes the window, so one bad entry in a list opens nothing. The
// address may be a string, a list of strings, or missing.
JsonValue ExtensionTabCalls::createWindow(const Uuid& profileID, const InstalledExtension& record,
                                          const JsonValue& properties) {
    if (!properties.isObject()) throw wrong("windows.create");
    // A request for a private window and the lack of a coordinator end in the same refusal.
    if (boolMember(properties, "incognito").value_or(false) || !application_.coordinator)
        throw ExtensionCallError(privateWindowRefusal);
    std::vector<std::optional<Url>> urls;
    if (const JsonValue* given = properties.find("url")) {
        // An address no tab loads has the start page in its place.
        auto add = [&](const std::string& text) {
            urls.push_back(extensionTabAddress(addressOf(text, record)));
        };
        if (given->isString())
            add(given->asString());
        else if (given->isArray())
            for (const auto& item : given->asArray()) {
                if (!item.isString()) throw wrong("windows.create");
                add(item.asString());
            }
        else if (!given->isNull())
            throw wrong("windows.create");
    }
    auto* made =
        application_.coordinator->newWindow(profileID, urls.empty() ? std::nullopt : urls.front(), false);
    if (!made) throw ExtensionCallError("window is closed");
    // The first address went to the window itself, so counting starts at 1: three addresses give
    // one window and two further tabs.
    for (std::size_t i = 1; i < urls.size(); ++i) made->openTab(urls[i]);
    for (const auto& facts : windows(profileID))
        if (facts.id == windowNumbers_.number(made->id)) return describeExtensionWindow(facts, record, true);
    return JsonValue();
}

// ---- moving, highlighting, grouping ----

std::shared_ptr<BrowserTab> ExtensionTabCalls::namedTab(const Uuid& profileID, const JsonValue& number,
                                                        const std::string& api) {
    // A JSON null stands for the current window's selected tab, accepted only when it belongs to
    // the profile. A number has to name a tab of the profile. The result is never null, as both
    // ways throw instead, so callers use it without a check.
    std::shared_ptr<BrowserTab> live;
    if (!number.isNull()) {
        if (!number.isInteger()) throw wrong(api);
        live = tab(profileID, number.asInteger());
        if (!live) throw ExtensionCallError("No tab with id: " + std::to_string(number.asInteger()) + ".");
        return live;
    }
    if (auto* current = application_.extensionWindow(profileID)) {
        live = current->selectedTab();
        if (live && live->profileID != profileID) live = nullptr;
    }
    if (!live) throw ExtensionCallError("No current tab.");
    return live;
}

// Treats a single number as a list of one. The order is kept and repeats are dropped, so 4, 7, 4
// gives two tabs, 4 and 7. All entries are checked before it returns, which lets its callers start
// changing things knowing that each number was valid. An empty list is an error, so the result
// holds at least one tab.
std::vector<std::shared_ptr<BrowserTab>> ExtensionTabCalls::namedTabs(const Uuid& profileID,
                                                                      const JsonValue& numbers,
                                                                      const std::string& api) {
    // Points into the argument instead of copying it, so the argument has to outlive the loop
    // below.
    std::vector<const JsonValue*> given;
    if (numbers.isArray())
        for (const auto& item : numbers.asArray()) given.push_back(&item);
    else
        given.push_back(&numbers);
    if (given.empty()) throw ExtensionCallError("You must specify at least one tab.");
    std::vector<std::shared_ptr<BrowserTab>> found;
    for (const auto* number : given) {
        if (!number->isInteger()) throw wrong(api);
        auto live = tab(profileID, number->asInteger());
        if (!live) throw ExtensionCallError("No tab with id: " + std::to_string(number->asInteger()) + ".");
        if (std::find(found.begin(), found.end(), live) == found.end()) found.push_back(std::move(live));
    }
    return found;
}

// Returns the tab that now stands for the given one: the same object when it stays in its window,
// a new one when it changes windows, or null when the target could not make it. Callers have to go
// on with the result, because after a change of windows the tab passed in has been closed. Without
// an index the tab stays where it is, or where the new window put it.
std::shared_ptr<BrowserTab> ExtensionTabCalls::moveToWindow(const Uuid& profileID, BrowserTab& tab,
                                                            BrowserWindowState& target,
                                                            std::optional<std::int64_t> index) {
    auto* from = BrowserWindowState::owner(tab);
    if (!from || from == &target) {
        if (index) placeTab(profileID, target, tab.id, *index);
        return tab.shared_from_this();
    }

    // The window makes the tab afresh from its record and page history; the extension keeps
    // knowing it by its number.
    SavedTab copy = tab.savedTab();
    // The copy arrives ungrouped. A window's own groups are kept in that window's workspace, so
    // the old ID would name nothing in the target.
    copy.groupID.reset();
    copy.groupMemberID.reset();
    // A tab with a page gives its present history; one without gives the state kept when it went
    // to sleep.
    std::shared_ptr<SessionState> history =
        tab.existingWebView() ? tab.existingWebView()->sessionState() : tab.currentNavigation.sleepState;
    const std::int64_t number = tabNumbers_.number(tab.id);
    show(target, profileID);
    // The next tab made is the one that arrives.
    auto* runtime = application_.runtime(profileID);
    WebExtensionController* controller = runtime ? &runtime->extensions().controller() : nullptr;
    // The order of the following steps matters. Announcing the detachment first lets relay() read
    // the old position and recognise the next opened tab as the arriving one. The attachment is
    // announced after placing, so that it carries the final index. The old tab is closed last,
    // when it is already marked as moved and its closing sends no removal.
    if (controller) controller->willDetachTab(tab);
    auto made = target.openSavedTab(std::move(copy), profileID, std::move(history));
    if (!made) {
        // Ends the transfer with no tab. Otherwise the next tab opened would be mistaken for the
        // arriving one.
        if (controller) controller->didAttachTab(nullptr, tab);
        return nullptr;
    }
    // Done here as well because without a controller no event reaches relay() to do it. placeTab
    // finds the tab by this number.
    tabNumbers_.rebind(made->id, number);
    if (index) placeTab(profileID, target, made->id, *index);
    if (controller) controller->didAttachTab(made.get(), tab);
    from->closeTab(tab);
    return made;
}

// Puts a tab at an index within its own part of the window, pinned or unpinned. The snapshot is
// split into the tab itself and the others, and an index into the others is also the tab's final
// index. With two pinned and three unpinned others, an unpinned tab may land from 2 to 5: at 3 it
// goes before others[3], and at 5 it goes after others[4]. A tab the window does not list is left
// alone.
void ExtensionTabCalls::placeTab(const Uuid& profileID, BrowserWindowState& window, const Uuid& tabID,
                                 std::int64_t index) {
    const std::int64_t number = tabNumbers_.number(tabID);
    std::vector<ExtensionTabFacts> others;
    std::optional<ExtensionTabFacts> moved;
    for (const auto& facts : windows(profileID))
        if (facts.id == windowNumbers_.number(window.id))
            for (const auto& tab : facts.tabs) {
                if (tab.id == number)
                    moved = tab;
                else
                    others.push_back(tab);
            }
    if (!moved) return;
    std::size_t pinnedCount = 0;
    for (const auto& tab : others) pinnedCount += tab.pinned ? 1 : 0;
    const std::size_t first = moved->pinned ? 0 : pinnedCount;
    const std::size_t end = moved->pinned ? pinnedCount : others.size();
    const std::size_t to = extensionMoveIndex(index, moved->pinned, pinnedCount, others.size() - pinnedCount);
    // Already in place, so no move is made and none is reported.
    if (static_cast<std::int64_t>(to) == moved->index) return;
    // Beside a tab of its own part: before the one now at the place, or after the last.
    std::optional<Uuid> target;
    bool after = false;
    if (to < end) {
        target = tabNumbers_.id(others[to].id);
    } else if (to > first) {
        target = tabNumbers_.id(others[to - 1].id);
        after = true;
    }
    // No neighbour in its part means that the tab is alone there and has nowhere else to go.
    if (!target) return;
    // moveTab works on the profile the window shows, so that profile must be shown first.
    show(window, profileID);
    window.moveTab(tabID, *target, after);
}

// Moves one tab or several to consecutive places, in their own windows or in a named one. The
// index, the window and the tab numbers are checked before the first move. A tab that has no
// window or could not be made in the target is left out of the answer.
JsonValue ExtensionTabCalls::moveTabs(const Uuid& profileID, const InstalledExtension& record,
                                      const JsonValue& numbers, const JsonValue& properties) {
    if (!properties.isObject()) throw wrong("tabs.move");
    const JsonValue* index = properties.find("index");
    if (!index || !index->isInteger() || index->asInteger() < -1) throw wrong("tabs.move");
    BrowserWindowState* target = nullptr;
    if (const JsonValue* number = properties.find("windowId"); number && !number->isNull()) {
        if (!number->isInteger()) throw wrong("tabs.move");
        std::int64_t windowNumber = number->asInteger();
        if (windowNumber == -2) windowNumber = currentWindow(profileID).value_or(windowNumber);
        target = window(profileID, windowNumber);
        if (!target) throw ExtensionCallError("No window with id: " + std::to_string(windowNumber) + ".");
    }
    auto moving = namedTabs(profileID, numbers, "tabs.move");
    std::vector<std::shared_ptr<BrowserTab>> placed;
    std::int64_t at = index->asInteger();
    for (auto& live : moving) {
        auto* owner = BrowserWindowState::owner(*live);
        if (!owner) continue;
        BrowserWindowState& into = target ? *target : *owner;
        auto moved = moveToWindow(profileID, *live, into, at);
        if (!moved) continue;
        // With index 2, three tabs go to 2, 3 and 4. A negative index stays as it is, so each tab
        // gets the same request.
        if (at >= 0) ++at;
        placed.push_back(std::move(moved));
    }
    JsonValue answered = JsonValue::array();
    // Described only after all moves, since a later move can shift the index of an earlier tab.
    for (const auto& live : placed) answered.push_back(describeTab(profileID, record, *live));
    // The answer follows the form of the request: a single number gives one tab, or a JSON null if
    // it was not moved, and a list gives a list.
    if (!numbers.isArray()) return answered.size() == 1 ? answered[0] : JsonValue();
    return answered;
}

JsonValue ExtensionTabCalls::highlight(const Uuid& profileID, const InstalledExtension& record,
                                       const JsonValue& info) {
    if (!info.isObject()) throw wrong("tabs.highlight");
    std::optional<std::int64_t> windowNumber = currentWindow(profileID);
    if (const JsonValue* number = info.find("windowId"); number && !number->isNull()) {
        if (!number->isInteger()) throw wrong("tabs.highlight");
        if (number->asInteger() != -2) windowNumber = number->asInteger();
    }
    BrowserWindowState* target = windowNumber ? window(profileID, *windowNumber) : nullptr;
    if (!target) throw ExtensionCallError("No window with id: " + std::to_string(windowNumber.value_or(-2)) + ".");
    const JsonValue* given = info.find("tabs");
    std::vector<std::int64_t> indices;
    if (given && given->isInteger())
        indices.push_back(given->asInteger());
    else if (given && given->isArray())
        for (const auto& item : given->asArray()) {
            if (!item.isInteger()) throw wrong("tabs.highlight");
            indices.push_back(item.asInteger());
        }
    if (indices.empty()) throw wrong("tabs.highlight");
    // The indexes are resolved against one snapshot taken before anything changes, and they count
    // as extensions see them, pinned tabs first. An index out of range throws here, while the
    // window's selection is still untouched.
    ExtensionWindowFacts shown;
    for (auto& facts : windows(profileID))
        if (facts.id == *windowNumber) shown = std::move(facts);
    std::vector<std::shared_ptr<BrowserTab>> chosen;
    for (auto index : indices) {
        if (index < 0 || index >= static_cast<std::int64_t>(shown.tabs.size()))
            throw ExtensionCallError("No tab at index: " + std::to_string(index) + ".");
        auto live = tab(profileID, shown.tabs[static_cast<std::size_t>(index)].id);
        if (!live) throw ExtensionCallError("No tab at index: " + std::to_string(index) + ".");
        if (std::find(chosen.begin(), chosen.end(), live) == chosen.end()) chosen.push_back(std::move(live));
    }
    // The first becomes the window's selected tab; with more, the sidebar's multi-selection holds
    // them all, as a click that extends the selection does.
    show(*target, profileID);
    target->selectTab(*chosen.front());
    // With one tab the set stays empty, which ends an earlier multi-selection. The tab still
    // counts as highlighted, because it is the active one.
    std::set<Uuid> ids;
    if (chosen.size() > 1)
        for (const auto& live : chosen) ids.insert(live->id);
    target->tabList.selectedTabIDs = ids;
    target->tabList.selectionAnchor = chosen.front()->id;
    for (const auto& facts : windows(profileID))
        if (facts.id == *windowNumber) return describeExtensionWindow(facts, record, true);
    return JsonValue();
}

// Lists each group once. The profile's pinned groups belong to no single window and come up again
// for each one, so they are reported under the first window that has the profile: with windows 1
// and 2, a pinned group is said to be in 1. Calls that take a group number find the window through
// this listing, so they act on that same window.
std::vector<ExtensionGroupFacts> ExtensionTabCalls::groups(const Uuid& profileID) {
    std::vector<ExtensionGroupFacts> out;
    std::set<Uuid> seen;
    const Profile* profile = application_.profile(profileID);
    for (const auto& window : application_.windows.get()) {
        auto workspace = window->tabStrip.workspaces.find(profileID);
        if (workspace == window->tabStrip.workspaces.end()) continue;
        const std::int64_t windowNumber = windowNumbers_.number(window->id);
        auto add = [&](const TabGroup& group) {
            if (!seen.insert(group.id).second) return;
            out.push_back({groupNumbers_.number(group.id), windowNumber, group.name, group.color, group.collapsed});
        };
        if (profile && profile->pinnedGroups)
            for (const auto& group : *profile->pinnedGroups) add(group);
        if (workspace->second.groups)
            for (const auto& group : *workspace->second.groups) add(group);
    }
    return out;
}

// Adds tabs to an existing group or makes a new one, and answers with the group's number. An
// existing group decides the window. For a new one it is the current window or the one named in
// the create properties. The two ways exclude each other, and a JSON null counts as not given for
// both.
JsonValue ExtensionTabCalls::groupTabs(const Uuid& profileID, const JsonValue& options) {
    if (!options.isObject() || !options.find("tabIds")) throw wrong("tabs.group");
    const JsonValue* groupNumber = options.find("groupId");
    const JsonValue* create = options.find("createProperties");
    if (groupNumber && groupNumber->isNull()) groupNumber = nullptr;
    if (create && create->isNull()) create = nullptr;
    if (groupNumber && create)
        throw ExtensionCallError("Cannot specify 'createProperties' along with a 'groupId'.");
    // The tabs are resolved before the group and window, and all of them before the first change.
    // namedTabs never returns an empty list, so front() below has a tab to work with.
    auto grouping = namedTabs(profileID, *options.find("tabIds"), "tabs.group");
    BrowserWindowState* target = nullptr;
    std::optional<Uuid> groupID;
    if (groupNumber) {
        if (!groupNumber->isInteger()) throw wrong("tabs.group");
        for (const auto& group : groups(profileID))
            if (group.id == groupNumber->asInteger()) {
                target = window(profileID, group.windowID);
                groupID = groupNumbers_.id(group.id);
            }
        if (!target || !groupID) throw noGroup(groupNumber->asInteger());
    } else {
        std::optional<std::int64_t> windowNumber = currentWindow(profileID);
        if (create) {
            if (!create->isObject()) throw wrong("tabs.group");
            if (const JsonValue* number = create->find("windowId"); number && !number->isNull()) {
                if (!number->isInteger()) throw wrong("tabs.group");
                if (number->asInteger() != -2) windowNumber = number->asInteger();
            }
        }
        target = windowNumber ? window(profileID, *windowNumber) : nullptr;
        if (!target)
            throw ExtensionCallError("No window with id: " + std::to_string(windowNumber.value_or(-2)) + ".");
    }
    show(*target, profileID);
    for (auto& live : grouping) {
        // Tabs of other windows come along into the group's; pins leave the pinned tabs first.
        const std::int64_t asked = tabNumbers_.number(live->id);
        // Replaces the entry in the list, since a tab from another window comes back as a new
        // object. The loops after this one then work on tabs that are all in the target window.
        live = moveToWindow(profileID, *live, *target);
        if (!live) throw ExtensionCallError("No tab with id: " + std::to_string(asked) + ".");
        if (live->pinned.get()) {
            live->pinned = false;
            target->updateSavedTab(*live);
        }
    }
    if (!groupID) groupID = target->createGroup(grouping.front().get());
    // Skips tabs that are already members, so a tab named again for its own group keeps its place.
    for (const auto& live : grouping)
        if (live->groupID != groupID) target->moveTab(*live, groupID);
    // Reports before returning, so a new group's creation is sent within the call that made it.
    // Joining an existing group changes none of the fields that are compared and gives no group
    // event.
    reportGroups(profileID);
    return groupNumbers_.number(*groupID);
}

// Takes the tabs out of their groups and then removes groups left empty. Tabs without a group are
// passed over without an error.
JsonValue ExtensionTabCalls::ungroupTabs(const Uuid& profileID, const JsonValue& numbers) {
    auto ungrouping = namedTabs(profileID, numbers, "tabs.ungroup");
    // Collects each pair of window and group once, however many of its tabs leave. The check for
    // emptiness waits until all have left, since a group is not empty while some of the named tabs
    // are still in it.
    std::set<std::pair<BrowserWindowState*, Uuid>> left;
    for (const auto& live : ungrouping) {
        auto* owner = BrowserWindowState::owner(*live);
        if (!owner || !live->groupID) continue;
        left.insert({owner, *live->groupID});
        show(*owner, profileID);
        owner->moveTab(*live, std::nullopt);
    }
    // A window group that lost its last tab goes, as in other browsers.
    auto* runtime = application_.runtime(profileID);
    for (const auto& [owner, groupID] : left) {
        // A group stays if it keeps saved tabs, or if a live tab of the profile that some window
        // holds is still in it. The search covers the whole profile, not just this window, because
        // a pinned group can have tabs in several windows.
        bool kept = false;
        for (const auto& group : owner->currentGroups())
            if (group.id == groupID && group.savedTabs) kept = true;
        if (runtime)
            for (const auto& [id, other] : runtime->tabs())
                if (!other->isDisposed.get() && other->groupID == groupID && BrowserWindowState::owner(*other))
                    kept = true;
        if (!kept) owner->ungroup(groupID);
    }
    reportGroups(profileID);
    return JsonValue();
}

// Changes only the fields the extension gave. The properties are read first, so wrong ones throw
// before the group is touched. The answer comes from a second listing, and a group that has
// vanished by then gives the same error as an unknown number.
JsonValue ExtensionTabCalls::updateGroup(const Uuid& profileID, const JsonValue& number,
                                         const JsonValue& properties) {
    if (!number.isInteger()) throw wrong("tabGroups.update");
    auto update = extensionGroupUpdate(properties);
    for (const auto& group : groups(profileID)) {
        if (group.id != number.asInteger()) continue;
        auto* owner = window(profileID, group.windowID);
        auto id = groupNumbers_.id(group.id);
        if (!owner || !id) break;
        owner->updateGroup(*id, profileID, [&](TabGroup& changed) {
            // An empty title is stored as the name for untitled groups, so a group is never left
            // with an empty name by this call.
            if (update.title) changed.name = update.title->empty() ? untitledGroupName : *update.title;
            if (update.color) changed.color = *update.color;
            if (update.collapsed) changed.collapsed = *update.collapsed;
        });
        reportGroups(profileID);
        for (const auto& now : groups(profileID))
            if (now.id == group.id) return describeExtensionGroup(now);
        break;
    }
    throw noGroup(number.asInteger());
}

// Moves a whole group within its window. The index counts the tabs without the group's own: for a,
// b, G1, G2, c and index 1 the others are a, b, c, and the result is a, G1, G2, b, c. The place is
// then carried over into two structures by ID, the tab records and the sidebar's order. Both need
// the change, or the tabs and the sidebar would disagree.
JsonValue ExtensionTabCalls::moveGroup(const Uuid& profileID, const JsonValue& number,
                                       const JsonValue& properties) {
    if (!number.isInteger() || !properties.isObject()) throw wrong("tabGroups.move");
    const JsonValue* index = properties.find("index");
    if (!index || !index->isInteger() || index->asInteger() < -1) throw wrong("tabGroups.move");
    std::optional<ExtensionGroupFacts> moving;
    for (const auto& group : groups(profileID))
        if (group.id == number.asInteger()) moving = group;
    if (!moving) throw noGroup(number.asInteger());
    // Naming the window the group is already in is allowed; any other value is refused.
    if (const JsonValue* other = properties.find("windowId");
        other && !other->isNull() && (!other->isInteger() || other->asInteger() != moving->windowID))
        throw ExtensionCallError("Groups can only be moved within their window.");
    auto* owner = window(profileID, moving->windowID);
    auto groupID = groupNumbers_.id(moving->id);
    if (!owner || !groupID) throw noGroup(number.asInteger());
    std::vector<ExtensionTabFacts> others;
    std::vector<std::int64_t> members;
    for (const auto& facts : windows(profileID))
        if (facts.id == moving->windowID)
            for (const auto& tab : facts.tabs) {
                if (tab.groupID == moving->id)
                    members.push_back(tab.id);
                else
                    others.push_back(tab);
            }
    // -1 means the end, and an index past the end is cut back to it.
    const std::size_t to = index->asInteger() < 0 ? others.size()
                                                  : std::min<std::size_t>(index->asInteger(), others.size());
    // A pinned tab at the place means the group would land before or among the pinned tabs, which
    // have to stay in front.
    if (to < others.size() && others[to].pinned)
        throw ExtensionCallError("Cannot move the group to an index that is in the middle of pinned tabs.");
    // Tabs of one group on both sides of the place mean that it lies inside that group. The first
    // place and the end have a neighbour on one side only, so they cannot split a group.
    if (to > 0 && to < others.size() && others[to].groupID != -1 && others[to - 1].groupID == others[to].groupID)
        throw ExtensionCallError("Cannot move the group to an index that is in the middle of another group.");
    // The group's tabs go together before the tab now at the place, in the records and in the
    // sidebar's order alike.
    auto& workspace = owner->tabStrip.workspaces[profileID];
    // The members are taken out of a copy in their recorded order and put back side by side.
    // Records are matched by ID because the list can also hold records without a live tab, which
    // the snapshot leaves out, so its indexes would not fit here.
    std::vector<SavedTab> records = workspace.tabs, moved;
    std::set<Uuid> memberIDs;
    for (auto member : members)
        if (auto id = tabNumbers_.id(member)) memberIDs.insert(*id);
    for (auto it = records.begin(); it != records.end();)
        if (memberIDs.count(it->id)) {
            moved.push_back(*it);
            it = records.erase(it);
        } else {
            ++it;
        }
    std::optional<Uuid> before;
    if (to < others.size()) before = tabNumbers_.id(others[to].id);
    // The end of the list serves when no tab follows the group.
    auto place = before ? std::find_if(records.begin(), records.end(),
                                       [&](const SavedTab& saved) { return saved.id == *before; })
                        : records.end();
    records.insert(place, moved.begin(), moved.end());
    if (workspace.sidebarOrder) {
        // The sidebar's order names loose tabs by their own ID and a group's tabs by one entry,
        // the group's ID. The moved group is taken out and goes before the first following tab or
        // group that has an entry. From a, G, b, H, moving G to before H's first tab leaves a, b,
        // H and then gives a, b, G, H. If nothing that follows has an entry, the group goes last.
        auto& order = *workspace.sidebarOrder;
        std::erase(order, *groupID);
        auto at = order.end();
        for (std::size_t i = to; i < others.size() && at == order.end(); ++i) {
            auto id = tabNumbers_.id(others[i].id);
            std::optional<Uuid> entry = id;
            if (others[i].groupID != -1) entry = groupNumbers_.id(others[i].groupID);
            if (entry) at = std::find(order.begin(), order.end(), *entry);
        }
        order.insert(at, *groupID);
    }
    owner->tabStrip.setLayout(profileID, std::move(records), workspace.selectedTab);
    // The cached entries are dropped before the signals go out, so a listener that redraws the
    // sidebar builds it from the new order.
    owner->sidebarEntryCache.reset();
    owner->tabStrip.arrangementChanged.emit(profileID);
    owner->objectWillChange.emit();
    owner->scheduleSave();
    std::optional<ExtensionGroupFacts> now;
    for (const auto& group : groups(profileID))
        if (group.id == moving->id) now = group;
    if (!now) return JsonValue();
    JsonValue described = describeExtensionGroup(*now);
    // Sent from here because reportGroups compares title, colour, collapsed state and window, none
    // of which a move within the window changes.
    if (auto* engine = engineFor ? engineFor(profileID) : nullptr)
        engine->dispatchEvent("tabGroups.onMoved", [&](const InstalledExtension& listener) -> std::optional<JsonValue> {
            if (!holds(listener.permissions, "tabGroups")) return std::nullopt;
            return JsonValue::array({described});
        });
    return described;
}

// Compares the profile's groups with those of the last report and sends the differences. If 1 and
// 2 were known and 2 and 3 exist now, 3 is created, 1 is removed, and 2 is updated only if a
// compared field changed. The first call for a profile just records what is there, so groups that
// exist already are not announced as new. Only extensions with the tabGroups permission hear of
// any of it.
void ExtensionTabCalls::reportGroups(const Uuid& profileID) {
    std::map<std::int64_t, ExtensionGroupFacts> now;
    for (const auto& group : groups(profileID)) now[group.id] = group;
    auto last = reportedGroups_.find(profileID);
    if (last == reportedGroups_.end()) {
        reportedGroups_[profileID] = std::move(now);
        return;
    }
    auto* engine = engineFor ? engineFor(profileID) : nullptr;
    auto tell = [&](const char* name, const ExtensionGroupFacts& group) {
        // Without an engine nothing is sent, but the stored state still moves on, so these changes
        // are not told later.
        if (!engine) return;
        JsonValue arguments = JsonValue::array({describeExtensionGroup(group)});
        engine->dispatchEvent(name, [&](const InstalledExtension& listener) -> std::optional<JsonValue> {
            if (!holds(listener.permissions, "tabGroups")) return std::nullopt;
            return arguments;
        });
    };
    // The new state is stored before the first event goes out. A listener's call that leads back
    // here then compares with that state and does not send the same changes twice.
    auto before = std::move(last->second);
    last->second = now;
    for (const auto& [number, group] : now) {
        auto was = before.find(number);
        if (was == before.end())
            tell("tabGroups.onCreated", group);
        else if (was->second.title != group.title || was->second.color != group.color ||
                 was->second.collapsed != group.collapsed || was->second.windowID != group.windowID)
            tell("tabGroups.onUpdated", group);
    }
    for (const auto& [number, group] : before)
        if (!now.count(number)) tell("tabGroups.onRemoved", group);
}

// ---- answers that come later ----

std::int64_t ExtensionTabCalls::pending(const Uuid& recordID) {
    // Answers nobody took (their page went) don't pile up.
    while (settled_.size() >= 32) settled_.erase(settled_.begin());
    // Tickets count upwards and are not used again, so a late result for a dropped entry cannot
    // land in someone else's. The entry starts as not ready, and asking for it too early is
    // refused.
    std::int64_t ticket = nextTicket_++;
    settled_[ticket] = Settled{recordID, false, true, JsonValue()};
    return ticket;
}

// Stores the result and tells the extension that started the call, sending just the ticket. The
// extension fetches the value with a tabs.settled call of its own. A ticket that was dropped
// meanwhile is passed over.
void ExtensionTabCalls::settle(const Uuid& profileID, std::int64_t ticket, bool ok, JsonValue value) {
    auto found = settled_.find(ticket);
    if (found == settled_.end()) return;
    found->second.ready = true;
    found->second.ok = ok;
    found->second.value = std::move(value);
    // Copied because a listener may fetch the answer during the dispatch, which erases the entry.
    const Uuid recordID = found->second.recordID;
    if (auto* engine = engineFor ? engineFor(profileID) : nullptr)
        engine->dispatchEvent("tabs.settled", [&](const InstalledExtension& listener) -> std::optional<JsonValue> {
            if (listener.id != recordID) return std::nullopt;
            return JsonValue::array({ticket});
        });
}

// Takes a picture of the active tab of a window. The permission, the options and the window are
// checked at once and throw, while the picture arrives later and is settled under the ticket
// returned here. A failure after that point reaches the extension through the ticket, not as an
// error of this call.
JsonValue ExtensionTabCalls::captureTab(const Uuid& profileID, const InstalledExtension& record,
                                        const JsonValue& number, const JsonValue& options) {
    if (!holds(record.hosts, "<all_urls>") && !holds(record.permissions, "<all_urls>") &&
        !holds(record.permissions, "activeTab"))
        throw ExtensionCallError("Either the '<all_urls>' or 'activeTab' permission is required.");
    // The values used when the extension gives none. A quality has to be a whole number from 0 to
    // 100 and is checked even when the format is png.
    std::string format = "jpeg";
    int quality = 92;
    if (!options.isNull()) {
        if (!options.isObject()) throw wrong("tabs.captureVisibleTab");
        if (const JsonValue* given = options.find("format"); given && !given->isNull()) {
            if (!given->isString() || (given->asString() != "jpeg" && given->asString() != "png"))
                throw wrong("tabs.captureVisibleTab");
            format = given->asString();
        }
        if (const JsonValue* given = options.find("quality"); given && !given->isNull()) {
            if (!given->isInteger() || given->asInteger() < 0 || given->asInteger() > 100)
                throw wrong("tabs.captureVisibleTab");
            quality = static_cast<int>(given->asInteger());
        }
    }
    // Leaving the window out and giving -2 both mean the current one.
    std::optional<std::int64_t> windowNumber = currentWindow(profileID);
    if (!number.isNull()) {
        if (!number.isInteger()) throw wrong("tabs.captureVisibleTab");
        if (number.asInteger() != -2) windowNumber = number.asInteger();
    }
    if (!windowNumber || !window(profileID, *windowNumber))
        throw ExtensionCallError("No window with id: " + std::to_string(windowNumber.value_or(-2)) + ".");
    std::shared_ptr<BrowserTab> shown;
    // The active tab of this profile's workspace is meant, even if the window shows another
    // profile at the moment; the check for a visible page below then refuses it. `this->tab` is
    // needed because the loop variable hides the method.
    for (const auto& facts : windows(profileID))
        if (facts.id == *windowNumber)
            for (const auto& tab : facts.tabs)
                if (tab.active) shown = this->tab(profileID, tab.id);
    std::shared_ptr<WebPage> view = shown ? shown->existingWebView() : nullptr;
    // A page outside a window or smaller than one unit in either direction has nothing to picture.
    if (!view || !view->isInWindow() || view->viewWidth() < 1 || view->viewHeight() < 1)
        throw ExtensionCallError("Failed to capture tab: view is invisible");
    // The ticket exists before the picture is asked for, so a callback that comes at once finds
    // its entry. The callback checks the weak pointer before it touches `this`, since the object
    // may be gone by the time the picture is ready.
    std::int64_t ticket = pending(record.id);
    std::weak_ptr<bool> alive = alive_;
    view->takeSnapshot(view->viewWidth(), view->viewHeight(), static_cast<int>(std::lround(view->viewWidth())),
                       [this, alive, profileID, ticket, format, quality](std::shared_ptr<const PageSnapshot> picture) {
                           if (alive.expired()) return;
                           auto address = picture ? extensionCaptureAddress(*picture, format, quality) : std::nullopt;
                           if (!address) return settle(profileID, ticket, false, "Failed to capture tab: unknown error");
                           settle(profileID, ticket, true, *address);
                       });
    return JsonValue::object({{"pending", ticket}});
}

// Puts a tab to sleep and answers through a ticket, as the unloading may finish later. A wrong
// number or an unknown tab is refused at once.
JsonValue ExtensionTabCalls::discardTab(const Uuid& profileID, const InstalledExtension& record,
                                        const JsonValue& number) {
    if (!number.isInteger()) throw wrong("tabs.discard");
    auto live = tab(profileID, number.asInteger());
    if (!live) throw ExtensionCallError("No tab with id: " + std::to_string(number.asInteger()) + ".");
    std::int64_t ticket = pending(record.id);
    std::weak_ptr<bool> alive = alive_;
    // Copied for the callback, which must not hold on to the record reference: the profile's list
    // may change before it runs.
    const Uuid recordID = record.id;
    const std::int64_t asked = number.asInteger();
    auto answered = [this, alive, profileID, recordID, ticket, asked](bool slept) {
        if (alive.expired()) return;
        // Looks the tab up again by number, because it may have closed while it was being put to
        // sleep. That case and a tab that did not sleep give the same error.
        auto now = slept ? tab(profileID, asked) : nullptr;
        if (!now)
            return settle(profileID, ticket, false, "Cannot discard tab with id: " + std::to_string(asked) + ".");
        settle(profileID, ticket, true, describe(profileID, recordID, *now));
    };
    // A tab asleep already is what was asked for; otherwise it sleeps as an idle one does, at once.
    if (live->sleeping.get()) {
        // Settles before the ticket is returned, so the event goes out during this call; the
        // answer then waits under the ticket until it is fetched.
        answered(true);
    } else {
        live->unloadIfEligible(std::chrono::seconds(0), true, answered);
    }
    return JsonValue::object({{"pending", ticket}});
}

}  // namespace mirl
