#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/Uuid.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionTabs.h"

namespace mirl {

class ApplicationState;
class BrowserApplication;
class BrowserTab;
class BrowserWindowState;

// The tabs and windows one profile's extensions see and change: the windows that hold the
// profile and, in each, the profile's own live tabs. Everything goes through the windows, as
// the interface does. Main thread.
class ExtensionTabCalls {
public:
    explicit ExtensionTabCalls(BrowserApplication& application);
    ~ExtensionTabCalls();
    ExtensionTabCalls(const ExtensionTabCalls&) = delete;
    ExtensionTabCalls& operator=(const ExtensionTabCalls&) = delete;

    // The application's, for the parts of the extensions' area that see only a window; none
    // before its extensions were attached.
    static ExtensionTabCalls* of(const ApplicationState& application);

    // A tab of the profile as the extension sees it; null when no window shows it.
    JsonValue describe(const Uuid& profileID, const Uuid& recordID, const BrowserTab& tab);

    // Answers a "tabs.…", "windows.…" or "tabGroups.…" call of an extension of the profile; throws
    // ExtensionCallError with the text its promise rejects with. A call the browser answers
    // later ("tabs.captureVisibleTab", "tabs.discard") answers {"pending": ticket} at once; the
    // extension hears "tabs.settled" with the ticket once its answer is ready and takes it with
    // the call "tabs.settled".
    JsonValue answer(const Uuid& profileID, const Uuid& recordID, const std::string& api,
                     const JsonValue& args);

    // The live tab an extension names by its number, when it is one of the profile's.
    std::shared_ptr<BrowserTab> tab(const Uuid& profileID, std::int64_t number) const;
    std::int64_t tabNumber(const Uuid& tabID) { return tabNumbers_.number(tabID); }
    std::int64_t windowNumber(const Uuid& windowID) { return windowNumbers_.number(windowID); }

    // Tells the profile's loaded extensions what happened to one of its tabs or windows.
    void relay(const Uuid& profileID, const WebExtensionController::Event& event, ExtensionRuntime& engine);

    // The windows holding the profile, as the extensions see them.
    std::vector<ExtensionWindowFacts> windows(const Uuid& profileID);
    // The groups the windows holding the profile show, in window and sidebar order.
    std::vector<ExtensionGroupFacts> groups(const Uuid& profileID);

    // Who hands the profile's extensions their events: the application's runtime for the
    // profile unless replaced.
    std::function<ExtensionRuntime*(const Uuid& profileID)> engineFor;

private:
    BrowserWindowState* window(const Uuid& profileID, std::int64_t number) const;
    JsonValue createTab(const Uuid& profileID, const InstalledExtension& record, const JsonValue& properties);
    JsonValue updateTab(const Uuid& profileID, const InstalledExtension& record,
                        std::optional<std::int64_t> number, const JsonValue& properties);
    JsonValue createWindow(const Uuid& profileID, const InstalledExtension& record,
                           const JsonValue& properties);
    JsonValue describeTab(const Uuid& profileID, const InstalledExtension& record, const BrowserTab& tab);
    std::optional<std::int64_t> currentWindow(const Uuid& profileID);
    std::optional<ExtensionTabFacts> tabFacts(const Uuid& profileID, const Uuid& tabID);
    // The named tab, or the current window's selected one when the number is null.
    std::shared_ptr<BrowserTab> namedTab(const Uuid& profileID, const JsonValue& number, const std::string& api);
    JsonValue moveTabs(const Uuid& profileID, const InstalledExtension& record, const JsonValue& numbers,
                       const JsonValue& properties);
    // Moves the tab into `target` (at `index` there, when given); the extensions hear it leave
    // its window and arrive in the other, keeping its number.
    std::shared_ptr<BrowserTab> moveToWindow(const Uuid& profileID, BrowserTab& tab, BrowserWindowState& target,
                                             std::optional<std::int64_t> index = std::nullopt);
    void placeTab(const Uuid& profileID, BrowserWindowState& window, const Uuid& tabID, std::int64_t index);
    JsonValue highlight(const Uuid& profileID, const InstalledExtension& record, const JsonValue& info);
    JsonValue groupTabs(const Uuid& profileID, const JsonValue& options);
    JsonValue ungroupTabs(const Uuid& profileID, const JsonValue& numbers);
    JsonValue updateGroup(const Uuid& profileID, const JsonValue& number, const JsonValue& properties);
    JsonValue moveGroup(const Uuid& profileID, const JsonValue& number, const JsonValue& properties);
    JsonValue captureTab(const Uuid& profileID, const InstalledExtension& record, const JsonValue& number,
                         const JsonValue& options);
    JsonValue discardTab(const Uuid& profileID, const InstalledExtension& record, const JsonValue& number);
    // A ticket for an answer that comes later, and its coming.
    std::int64_t pending(const Uuid& recordID);
    void settle(const Uuid& profileID, std::int64_t ticket, bool ok, JsonValue value);
    // Tells the extensions of the groups made, changed and gone since the last report; the first
    // look at a profile's groups only takes note of them.
    void reportGroups(const Uuid& profileID);
    std::vector<std::shared_ptr<BrowserTab>> namedTabs(const Uuid& profileID, const JsonValue& numbers,
                                                       const std::string& api);

    BrowserApplication& application_;
    ExtensionIdentifiers tabNumbers_;
    ExtensionIdentifiers windowNumbers_;
    ExtensionIdentifiers groupNumbers_;
    // The groups as the extensions last heard of them, per profile.
    std::map<Uuid, std::map<std::int64_t, ExtensionGroupFacts>> reportedGroups_;
    // Answers that came later, by their ticket, until the extension takes them.
    struct Settled {
        Uuid recordID;
        bool ready = false;
        bool ok = true;
        JsonValue value;
    };
    std::map<std::int64_t, Settled> settled_;
    std::int64_t nextTicket_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Each tab as `tabs.onUpdated` last told of it, by its number.
    std::map<std::int64_t, ExtensionTabFacts> reportedTabs_;
    // The highlighted tabs of each window as `tabs.onHighlighted` last told of them, by the
    // window's number.
    std::map<std::int64_t, std::vector<std::int64_t>> reportedHighlights_;
    // A tab on its way to another window: the one that left, its number, and the one made for it
    // once the other window made it, which became active there on the way.
    struct Transfer {
        Uuid left;
        std::int64_t number = 0;
        std::optional<Uuid> made;
        bool activated = false;
    };
    std::optional<Transfer> transfer_;
    // Tabs that went to another window, whose closing is no removal.
    std::set<Uuid> movedAway_;
    // Tells of a change of the window's highlighted tabs since the last report.
    void reportHighlights(const Uuid& profileID, std::int64_t windowNumber, ExtensionRuntime& engine);
};

}  // namespace mirl
