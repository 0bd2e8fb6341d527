#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/Uuid.h"
#include "core/extensions/ExtensionTabs.h"

namespace mirl {

class BrowserApplication;
class BrowserTab;
class BrowserWindowState;

// The tabs and windows one profile's extensions see and change: the windows that hold the
// profile and, in each, the profile's own live tabs. Everything goes through the windows, as
// the interface does. Main thread.
class ExtensionTabCalls {
public:
    explicit ExtensionTabCalls(BrowserApplication& application) : application_(application) {}

    // Answers a "tabs.…" or "windows.…" call of an extension of the profile; throws
    // ExtensionCallError with the text its promise rejects with.
    JsonValue answer(const Uuid& profileID, const Uuid& recordID, const std::string& api,
                     const JsonValue& args);

    // The live tab an extension names by its number, when it is one of the profile's.
    std::shared_ptr<BrowserTab> tab(const Uuid& profileID, std::int64_t number) const;
    std::int64_t tabNumber(const Uuid& tabID) { return tabNumbers_.number(tabID); }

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

    BrowserApplication& application_;
    ExtensionIdentifiers tabNumbers_;
    ExtensionIdentifiers windowNumbers_;
};

}  // namespace mirl
