#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/Uuid.h"
#include "core/extensions/ExtensionMenus.h"
#include "core/extensions/ExtensionNotifications.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

class ExtensionApiTable;
class WebPage;

// What the engine makes of an extension folder.
struct ExtensionReading {
    std::optional<std::string> displayName;
    JsonValue manifest = JsonValue::object();
    std::vector<std::string> requestedPermissions;
    std::vector<std::string> requestedPermissionMatchPatterns;
    // The engine's complaints about the extension, in its own words.
    std::vector<std::string> errors;
};

// The web engine's extension runtime of one profile, as the extension manager uses it. Every
// answer comes later on the main thread; an empty exception pointer means success.
class ExtensionRuntime {
public:
    virtual ~ExtensionRuntime() = default;

    virtual void read(const std::filesystem::path& folder,
                      std::function<void(std::optional<ExtensionReading>, std::exception_ptr)> done) = 0;
    // Loads the folder under `key` and grants what the record's user accepted.
    virtual void load(const InstalledExtension& record, const std::filesystem::path& folder,
                      const std::string& key, std::function<void(std::exception_ptr)> done) = 0;
    // The engine's refusal, if it refuses.
    virtual std::exception_ptr unload(const Uuid& recordID) = 0;

    // Runs `next` once each loaded extension that filters requests (webRequest,
    // declarativeNetRequest) has run its background's scripts and has its rules in the engine: the
    // listeners and rules it sets up as it starts are in place then. At once when none is starting.
    virtual void whenRequestFiltersReady(std::function<void()> next) { next(); }

    // Runs the action of a loaded extension without a pop-up: its background hears the click
    // with the tab (as the extension sees it).
    virtual void performAction(const Uuid& recordID, const JsonValue& tab) {
        (void)recordID;
        (void)tab;
    }
    // Whether a loaded extension has an options page, and opening it as the extension's own call
    // would: the refusal's text, if it is refused.
    virtual bool hasOptionsPage(const Uuid& recordID) const {
        (void)recordID;
        return false;
    }
    virtual std::optional<std::string> openOptionsPage(const Uuid& recordID) {
        (void)recordID;
        return "Could not create an options page.";
    }
    // The items each loaded extension shows in a page's context menu, by record id, in the order
    // the extensions loaded; an extension that shows none is left out.
    virtual std::vector<std::pair<Uuid, std::vector<ShownMenuItem>>> menuItems(
        const MenuContext& context) const {
        (void)context;
        return {};
    }
    // The user chose one of them: the extension's pages hear it with the tab (as the extension sees
    // it).
    virtual void clickMenuItem(const Uuid& recordID, const JsonValue& itemID, const MenuContext& context,
                               const JsonValue& tab) {
        (void)recordID;
        (void)itemID;
        (void)context;
        (void)tab;
    }
    // The user pressed the key of one of a loaded extension's commands: its pages hear the
    // command's name with the tab (as the extension sees it).
    virtual void runCommand(const Uuid& recordID, const std::string& name, const JsonValue& tab) {
        (void)recordID;
        (void)name;
        (void)tab;
    }
    // Who answers the extensions' action calls and "commands.getAll": the result, or
    // ExtensionCallError. The manager keeps the state they change; empty to stop.
    using ActionCalls =
        std::function<JsonValue(const Uuid& recordID, const std::string& api, const JsonValue& details)>;
    virtual void setActionCalls(ActionCalls calls) { (void)calls; }

    // What the extensions' calls take from the browser beyond the engine.
    struct BrowserCalls {
        // The answer to a "tabs.…" or "windows.…" call, or ExtensionCallError.
        std::function<JsonValue(const Uuid& recordID, const std::string& api, const JsonValue& args)> answer;
        // The page of the tab an extension's script goes into, with the tab's address; none when
        // the tab isn't the profile's or has no page.
        std::function<std::shared_ptr<WebPage>(std::int64_t tab, std::optional<std::string>& url)> page;
        // Asks the user in the profile's window whether to allow what the extension requests;
        // answers false when no window can ask.
        std::function<void(const Uuid& recordID, const std::string& request,
                           std::function<void(bool)> answer)>
            ask;
        // Keeps a record whose grants changed in its profile.
        std::function<void(const InstalledExtension& record)> keep;
        // The profile's tabs that have a page, by their number as extensions see it.
        std::function<std::vector<std::pair<std::int64_t, std::shared_ptr<WebPage>>>()> pages;
        // Lists what an extension's pages reported on the extensions page (see addRuntimeReport).
        std::function<void(const Uuid& recordID, const std::string& kind, const std::string& text)> report;
        // Shows an extension's notification (its own id) on the desktop, or withdraws it when
        // `notice` is none: the refusal's text when it can't be shown.
        std::function<std::optional<std::string>(const Uuid& recordID, const std::string& id,
                                                 const std::optional<ExtensionNotice>& notice)>
            notify;
        // Says what happened to a file an extension's state is kept in that couldn't be read
        // (set aside) or written.
        std::function<void(const std::string& text)> fileProblem;
        // The namespaces served over the browser's own stores ("history", ...), tried before the
        // engine's own; none serves only those.
        std::shared_ptr<ExtensionApiTable> namespaces;
    };
    virtual void setBrowserCalls(BrowserCalls calls) { (void)calls; }
    // Hands an event of the profile's tabs and windows ("tabs.onCreated", ...) to each loaded
    // extension, with the arguments `arguments` makes for its record; none leaves it out.
    using EventArguments = std::function<std::optional<JsonValue>(const InstalledExtension& record)>;
    virtual void dispatchEvent(const std::string& name, const EventArguments& arguments) {
        (void)name;
        (void)arguments;
    }
};

// Moves files to the user's Trash instead of deleting them.
class Trash {
public:
    virtual ~Trash() = default;
    // Throws with the file system's text when the item can't be moved.
    virtual void trash(const std::filesystem::path& item) = 0;
};

// Stops an operation of a manager that was disposed, or a load that was overtaken.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

}  // namespace mirl
