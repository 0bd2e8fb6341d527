#include "core/app/ExtensionTabCalls.h"

#include <algorithm>
#include <map>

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

const InstalledExtension& recordOf(const Profile* profile, const Uuid& recordID) {
    if (profile)
        for (const auto& record : profile->extensions)
            if (record.id == recordID) return record;
    throw ExtensionCallError("The extension is not loaded.");
}

// An address a call names: whole, or a path inside the extension.
Url addressOf(const std::string& text, const InstalledExtension& record) {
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
    std::string base = "webkit-extension://" + asciiLowercased(ExtensionManager::extensionKey(record)) + "/";
    std::string path = text;
    path.erase(0, path.find_first_not_of('/'));
    if (auto url = Url::parse(base + path)) return *url;
    throw ExtensionCallError("Invalid url: " + text);
}

bool populated(const JsonValue& details) {
    if (!details.isObject()) return false;
    return boolMember(details, "populate").value_or(false);
}

std::map<const ApplicationState*, ExtensionTabCalls*>& registered() {
    static std::map<const ApplicationState*, ExtensionTabCalls*> table;
    return table;
}

}  // namespace

ExtensionTabCalls::ExtensionTabCalls(BrowserApplication& application) : application_(application) {
    registered()[&application] = this;
}

ExtensionTabCalls::~ExtensionTabCalls() { registered().erase(&application_); }

ExtensionTabCalls* ExtensionTabCalls::of(const ApplicationState& application) {
    auto found = registered().find(&application);
    return found == registered().end() ? nullptr : found->second;
}

JsonValue ExtensionTabCalls::describe(const Uuid& profileID, const Uuid& recordID, const BrowserTab& tab) {
    const Profile* profile = application_.profile(profileID);
    if (!profile) return JsonValue();
    for (const auto& record : profile->extensions)
        if (record.id == recordID) return describeTab(profileID, record, tab);
    return JsonValue();
}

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
        facts.focused = window.get() == focused && window->selectedProfileID.get() == profileID;
        facts.isPrivate = profile && profile->privateMode;
        if (auto* native = window->nativeWindow()) {
            if (auto size = native->contentSize()) {
                facts.width = static_cast<int>(size->width);
                facts.height = static_cast<int>(size->height);
            }
            facts.state = displayStateName(native->displayState());
        }
        for (const auto& saved : workspace->second.tabs) {
            auto tab = runtime ? runtime->tab(saved.id) : nullptr;
            if (!tab || tab->isDisposed.get()) continue;
            ExtensionTabFacts described;
            described.id = tabNumbers_.number(tab->id);
            described.windowID = facts.id;
            described.index = static_cast<std::int64_t>(facts.tabs.size());
            described.active = workspace->second.selectedTab == tab->id;
            described.pinned = tab->pinned.get();
            described.loading = tab->loading.get();
            for (const auto& source : tab->mediaSources.media.get())
                described.audible = described.audible || (!source.paused && !source.muted);
            described.isPrivate = facts.isPrivate;
            described.title = tab->title.get();
            if (tab->url.get()) described.url = tab->url.get()->absoluteString();
            facts.tabs.push_back(std::move(described));
        }
        out.push_back(std::move(facts));
    }
    return out;
}

std::shared_ptr<BrowserTab> ExtensionTabCalls::tab(const Uuid& profileID, std::int64_t number) const {
    auto id = tabNumbers_.id(number);
    auto runtime = application_.runtimes().find(profileID);
    if (!id || runtime == application_.runtimes().end()) return nullptr;
    auto tab = runtime->second->tab(*id);
    // Only tabs a window of the profile holds: a tab being made or gone isn't the extension's.
    if (!tab || tab->isDisposed.get() || !BrowserWindowState::owner(*tab)) return nullptr;
    return tab;
}

BrowserWindowState* ExtensionTabCalls::window(const Uuid& profileID, std::int64_t number) const {
    auto id = windowNumbers_.id(number);
    if (!id) return nullptr;
    for (const auto& window : application_.windows.get())
        if (window->id == *id && window->tabStrip.workspaces.count(profileID)) return window.get();
    return nullptr;
}

std::optional<std::int64_t> ExtensionTabCalls::currentWindow(const Uuid& profileID) {
    auto* window = application_.extensionWindow(profileID);
    if (!window || !window->tabStrip.workspaces.count(profileID)) return std::nullopt;
    return windowNumbers_.number(window->id);
}

std::optional<ExtensionTabFacts> ExtensionTabCalls::tabFacts(const Uuid& profileID, const Uuid& tabID) {
    auto number = tabNumbers_.number(tabID);
    for (const auto& window : windows(profileID))
        for (const auto& facts : window.tabs)
            if (facts.id == number) return facts;
    return std::nullopt;
}

void ExtensionTabCalls::relay(const Uuid& profileID, const WebExtensionController::Event& event,
                              ExtensionRuntime& engine) {
    using Kind = WebExtensionController::Event::Kind;
    auto windowNumber = [&]() -> std::optional<std::int64_t> {
        auto* store = event.window ? event.window->store() : nullptr;
        if (!store) return std::nullopt;
        return windowNumbers_.number(store->id);
    };
    switch (event.kind) {
        case Kind::closeTab: {
            if (!event.tab) return;
            reportedTabs_.erase(tabNumbers_.number(event.tab->id));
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
    auto facts = tabFacts(profileID, event.tab->id);
    if (!facts && event.kind == Kind::openTab) {
        // A new tab is heard of before its window lists it: what it is already says enough.
        const BrowserTab& tab = *event.tab;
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
            return engine.dispatchEvent("tabs.onActivated",
                                        [&](const InstalledExtension&) { return arguments; });
        }
        case Kind::moveTab: {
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
            std::optional<ExtensionTabFacts> before;
            if (last != reportedTabs_.end()) before = last->second;
            reportedTabs_[facts->id] = *facts;
            return engine.dispatchEvent(
                "tabs.onUpdated", [&](const InstalledExtension& record) -> std::optional<JsonValue> {
                    auto changes = extensionTabChanges(before, *facts, record);
                    if (changes.size() == 0) return std::nullopt;
                    return JsonValue::array(
                        {facts->id, std::move(changes), describeExtensionTab(*facts, record)});
                });
        }
        default:
            return;
    }
}

JsonValue ExtensionTabCalls::describeTab(const Uuid& profileID, const InstalledExtension& record,
                                         const BrowserTab& tab) {
    for (const auto& window : windows(profileID))
        for (const auto& facts : window.tabs)
            if (facts.id == tabNumbers_.number(tab.id)) return describeExtensionTab(facts, record);
    return JsonValue();
}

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
            if (*number == -2) number = currentWindow(profileID);
        } else if (api == "windows.getCurrent") {
            number = currentWindow(profileID);
        }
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
        if (number == -2) number = currentWindow(profileID).value_or(number);
        auto update = extensionWindowUpdate(args[1]);
        auto* target = window(profileID, number);
        if (!target) throw noWindow(number);
        auto* native = target->nativeWindow();
        if (!native) throw ExtensionCallError("window is closed");
        if (update.state) native->setDisplayState(displayStateNamed(*update.state));
        if (update.width || update.height) {
            auto size = native->frameSize().value_or(NativeWindow::Size{});
            native->setFrameSize({update.width.value_or(size.width), update.height.value_or(size.height)});
        }
        // The window shows the extension's profile as it comes to the front.
        if (update.focused.value_or(false)) {
            target->selectProfile(profileID, false);
            native->orderFront();
        }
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
    target->updateSavedTab(*made);
    return describeTab(profileID, record, *made);
}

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
    if (boolMember(properties, "active").value_or(false) && owner) {
        owner->selectProfile(profileID, false);
        owner->selectTab(*live);
        if (auto* native = owner->nativeWindow()) native->orderFront();
    }
    return describeTab(profileID, record, *live);
}

JsonValue ExtensionTabCalls::createWindow(const Uuid& profileID, const InstalledExtension& record,
                                          const JsonValue& properties) {
    if (!properties.isObject()) throw wrong("windows.create");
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
    for (std::size_t i = 1; i < urls.size(); ++i) made->openTab(urls[i]);
    for (const auto& facts : windows(profileID))
        if (facts.id == windowNumbers_.number(made->id)) return describeExtensionWindow(facts, record, true);
    return JsonValue();
}

}  // namespace mirl
