#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

    // Answers a "tabs.…" or "windows.…" call of an extension of the profile; throws
    // ExtensionCallError with the text its promise rejects with.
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

    BrowserApplication& application_;
    ExtensionIdentifiers tabNumbers_;
    ExtensionIdentifiers windowNumbers_;
    // Each tab as `tabs.onUpdated` last told of it, by its number.
    std::map<std::int64_t, ExtensionTabFacts> reportedTabs_;
};

}  // namespace mirl
