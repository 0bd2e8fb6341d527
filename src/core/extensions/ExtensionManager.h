#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base/JsonValue.h"
#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/ExtensionAction.h"
#include "core/extensions/ExtensionCommands.h"
#include "core/extensions/ExtensionMenus.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/network/AssetTransfer.h"
#include "core/web/WebPage.h"

namespace mirl {

class BrowserTab;
class ExtensionRuntime;
class ExtensionWindow;
class Trash;
class UserDefaults;
struct InstallConfirmation;
struct Profile;

// A loaded extension: its pages live under `baseURL` ("webkit-extension://<host>/") and are
// made with its own page configuration.
struct WebExtensionContext {
    std::string baseURL;
    std::shared_ptr<WebPageConfiguration> configuration;
    // The folder the extension runs from, and its action as it stands.
    std::filesystem::path folder;
    ExtensionActionState action;
    // Its keyboard commands, each with the key it got.
    std::vector<ExtensionCommand> commands;
};

// A loaded extension's items in a page's context menu, with the extension's name.
struct ExtensionMenu {
    Uuid recordID;
    std::string name;
    std::vector<ShownMenuItem> items;
};

// The action pop-up a manager shows: one at a time, over one window.
struct ExtensionPopup {
    Uuid recordID;
    Uuid windowID;
    // The pop-up page's address and the title above it.
    std::string url;
    std::string title;
    // New for every presentation.
    Uuid presentation = Uuid::make();
    friend bool operator==(const ExtensionPopup&, const ExtensionPopup&) = default;
};

// What the windows tell a profile's extensions about tabs and windows. The extension runtime
// follows `events`; the window operations only report.
class WebExtensionController {
public:
    // The changed-property flags of a tab.
    static constexpr unsigned pinnedProperty = 8;
    static constexpr unsigned loadingTitleAndURLProperties = 386;

    struct Event {
        enum class Kind {
            openTab,
            closeTab,
            activateTab,
            moveTab,
            changeTabProperties,
            openWindow,
            focusWindow,
            closeWindow,
            zoomTab,
            highlightTabs,
            detachTab,
            attachTab,
        };
        Kind kind;
        const BrowserTab* tab = nullptr;
        // activateTab: the profile's tab that was active before.
        const BrowserTab* previousTab = nullptr;
        const ExtensionWindow* window = nullptr;
        bool windowIsClosing = false;
        std::size_t fromIndex = 0;
        unsigned properties = 0;
        // zoomTab: the page's zoom before and after.
        double oldZoom = 1;
        double newZoom = 1;
        // attachTab: the tab that left its window and came back as `tab`.
        const BrowserTab* detachedTab = nullptr;
    };

    void didOpenTab(const BrowserTab& tab) { events.emit({Event::Kind::openTab, &tab}); }
    void didCloseTab(const BrowserTab& tab, bool windowIsClosing) {
        Event event{Event::Kind::closeTab, &tab};
        event.windowIsClosing = windowIsClosing;
        events.emit(event);
    }
    void didActivateTab(const BrowserTab& tab, const BrowserTab* previous) {
        Event event{Event::Kind::activateTab, &tab};
        event.previousTab = previous;
        events.emit(event);
    }
    void didMoveTab(const BrowserTab& tab, std::size_t fromIndex, const ExtensionWindow& window) {
        Event event{Event::Kind::moveTab, &tab};
        event.fromIndex = fromIndex;
        event.window = &window;
        events.emit(event);
    }
    void didChangeTabProperties(unsigned properties, const BrowserTab& tab) {
        Event event{Event::Kind::changeTabProperties, &tab};
        event.properties = properties;
        events.emit(event);
    }
    void didZoomTab(const BrowserTab& tab, double oldZoom, double newZoom) {
        Event event{Event::Kind::zoomTab, &tab};
        event.oldZoom = oldZoom;
        event.newZoom = newZoom;
        events.emit(event);
    }
    // The sidebar's selection of the window's tabs, or its selected tab, changed.
    void didChangeHighlightedTabs(const ExtensionWindow& window) {
        emitWindow(Event::Kind::highlightTabs, window);
    }
    // A tab goes to another window, made there afresh from its record: it leaves its window
    // (`tab` still listed there), the next tab made is `made`, the one that arrives (none when
    // the other window made none), and the old one closes. What happens to the two in between is
    // the move, told once it arrived.
    void willDetachTab(const BrowserTab& tab) { events.emit({Event::Kind::detachTab, &tab}); }
    void didAttachTab(const BrowserTab* made, const BrowserTab& tab) {
        Event event{Event::Kind::attachTab, made};
        event.detachedTab = &tab;
        events.emit(event);
    }
    void didOpenWindow(const ExtensionWindow& window) { emitWindow(Event::Kind::openWindow, window); }
    void didFocusWindow(const ExtensionWindow& window) { emitWindow(Event::Kind::focusWindow, window); }
    void didCloseWindow(const ExtensionWindow& window) { emitWindow(Event::Kind::closeWindow, window); }

    sigc::signal<void(const Event&)> events;

private:
    void emitWindow(Event::Kind kind, const ExtensionWindow& window) {
        Event event{kind};
        event.window = &window;
        events.emit(event);
    }
};

// What became of one of the profile's extensions, as "management" tells the others.
enum class ExtensionChange { installed, uninstalled, enabled, disabled };

// What the extension manager works with beside its profile's engine.
struct ExtensionManagerServices {
    ExtensionStorage storage;
    ExtensionRuntime* runtime = nullptr;
    Trash* trash = nullptr;
    // The profile record as it stands; none once the profile is gone.
    std::function<std::optional<Profile>()> profile;
    // Changes the profile record and schedules the session save.
    std::function<void(const std::function<void(Profile&)>&)> updateProfile;
    // Asks the user in a window of the profile and answers whether "install" was chosen; false
    // when no window can ask.
    std::function<bool(const InstallConfirmation&, std::function<void(bool)>)> confirm;
    // Downloads an address into memory (the program's shared asset transfer).
    std::function<void(const std::string& url, std::int64_t limit, double timeout, AssetPurpose purpose,
                       std::function<void(AssetResult)> done)>
        fetch;
    // The store's hosts and the publisher key's digest.
    const UserDefaults* defaults = nullptr;
    // Shows an extension failure in the profile's window, or clears the one that starts with
    // the given text; may be empty.
    std::function<void(const std::optional<std::string>& error, const std::string& clearingPrefix)> showError;
    // Tells the profile's loaded extensions what happened to its tabs and windows; may be empty.
    std::function<void(const WebExtensionController::Event&)> relayEvent;
    // Whether the application holds an accelerator (in canonicalAccelerator's form) itself, so no
    // extension's command gets it; may be empty.
    std::function<bool(const std::string& accelerator)> keyTaken;
    // Tells that the loaded extensions changed, and with them the keys their commands hold; may
    // be empty.
    std::function<void()> commandsChanged;
    // A tab of the profile as the extensions' other calls know it, so an extension told of a
    // click can script or change it; null when no window shows it, and when empty.
    std::function<JsonValue(const Uuid& extensionID, const BrowserTab& tab)> describeTab;
    // Tells that an extension joined the profile, left it, or was turned on or off (the record as
    // it is now); may be empty.
    std::function<void(ExtensionChange change, const InstalledExtension& record)> extensionChanged;
};

// The web extensions of one profile: it installs them, loads the enabled ones through the
// engine's runtime, keeps their contexts and reports to its controller. Main thread.
class ExtensionManager {
public:
    ExtensionManager(const Uuid& profileID, std::shared_ptr<WebsiteDataStore> dataStore)
        : profileID(profileID), dataStore_(std::move(dataStore)) {}
    ~ExtensionManager();

    // Until attached, installs fail and restoring loads nothing.
    void attach(ExtensionManagerServices services);

    const Uuid profileID;
    WebExtensionController& controller() { return controller_; }
    // The loaded extensions, by extension id.
    Published<std::map<Uuid, WebExtensionContext>> contexts;

    // True while an installation the user started runs.
    Published<bool> installing{false};

    // The action pop-up shown now; none when closed.
    Published<std::optional<ExtensionPopup>> popup;
    // Runs an extension's action for a window's selected tab when that tab is of this profile:
    // its pop-up opens over the window (a second use while it shows there closes it), else the
    // extension's background hears the click. An unloaded or turned-off action does nothing, and
    // so does a window without a selected tab.
    void performAction(const Uuid& extensionID, const Uuid& windowID, const BrowserTab* selectedTab);
    // The loaded extensions' items for a page's context menu.
    std::vector<ExtensionMenu> menuItems(const MenuContext& context) const;
    // The user chose one of them in a tab of this profile: the extension hears it with the tab.
    void clickMenuItem(const Uuid& recordID, const JsonValue& itemID, const MenuContext& context,
                       const BrowserTab& tab);
    // The page's context menu opened in a tab of this profile with `shown`: each loaded extension
    // that holds "menus" hears which of its items show and where the menu opened.
    void menuShown(const std::vector<ExtensionMenu>& shown, const MenuContext& context, const BrowserTab& tab);
    // That menu closed: the same extensions hear it.
    void menuHidden(const BrowserTab& tab);
    // An import of bookmarks into the profile begins or ends: its extensions that hold
    // "bookmarks" hear it, the bookmarks it makes told between the two.
    void bookmarkImport(bool began);
    // The user pressed a key one of the loaded extensions' commands holds, in the window whose
    // selected tab is of this profile: an action command runs the action as performAction does,
    // another one is told to the extension with the tab. False when no command holds the key.
    bool runCommandKey(const std::string& accelerator, const Uuid& windowID, const BrowserTab* selectedTab);
    // Closes the pop-up when it is the record's.
    void closePopup(const Uuid& recordID);

    // Loads the profile's enabled extensions one after another, rebuilding a runtime copy that
    // lost its manifest; `done` runs when they are loaded. Does nothing once disposed.
    void restoreExtensions(std::function<void()> done);

    // Whether installing can work at all: the manager has its engine's runtime and a profile.
    bool canInstall() const;

    // Installs what the user chose to open: a file whose name ends in ".crx" (in any case) as a
    // package, anything else as an unpacked folder, after the confirmation. `installing` holds
    // meanwhile; a failure shows in the profile's window after "extension installation failed: ".
    // A private profile installs nothing and shows nothing.
    void installChosen(const std::filesystem::path& chosen, std::function<void()> done = {});
    // Installs an unpacked extension folder (for a package: the staging folder and its bytes),
    // after the user's confirmation when `confirm` is set. `done` gets no error when the
    // extension joined the profile, working or not, and when the user cancelled.
    void installFolder(const std::filesystem::path& folder, std::optional<std::string> package,
                       std::optional<std::string> storeID, bool confirm,
                       std::function<void(std::exception_ptr)> done);
    // Unpacks verified package bytes into a staging folder of the profile's storage and installs
    // from it; the staging folder is removed afterwards, whichever way it ends.
    void installPackage(std::string package, CRXVerifier::Verified verified, bool confirm,
                        std::function<void(std::exception_ptr)> done);
    // Installs from the Chrome Web Store by an identifier or store page address: the current
    // Chrome version, then the package, which must carry the store's proof. Failures show in
    // the profile's window; `done` runs when it ends.
    void installFromStore(const std::string& text, std::function<void()> done = {});
    // Loads one record into the engine (a theme is never loaded); CancellationError when the
    // manager was disposed or the load was overtaken.
    void load(const InstalledExtension& record, std::function<void(std::exception_ptr)> done);

    // Turns an extension on (loading it) or off (unloading it); the latest call for a record
    // wins. Failures show in the profile's window. `done` runs once the call ends, whichever way.
    void setEnabled(const InstalledExtension& record, bool enabled, std::function<void()> done = {});
    // The folder a record's extension runs from (its runtime copy, else the record's folder).
    std::filesystem::path extensionFolder(const Uuid& recordID) const;
    // The options page of a loaded extension: whether it has one, and opening it (its refusal
    // shown as the manager's errors are).
    bool hasOptionsPage(const Uuid& recordID) const;
    void openOptionsPage(const Uuid& recordID);
    // Unloads the extension and moves its folder to the Trash; the record stays when either fails.
    void remove(const InstalledExtension& record);
    // What a running extension's pages reported (an error it threw, a function or event it used
    // that mirl lacks, ...): kept on its record, whose verdict then names what it lacks.
    void recordRuntimeReport(const Uuid& recordID, const std::string& kind, const std::string& text);
    // Asks in the profile's window, as before an installation; false when no window can ask.
    bool confirm(const InstallConfirmation& question, std::function<void(bool)> answer) {
        return !disposed_ && services_.confirm && services_.confirm(question, std::move(answer));
    }

    // The name the engine knows an extension by: its store identifier, else its record id.
    static std::string extensionKey(const InstalledExtension& record);
    // Closes everything the manager opened; later calls do nothing.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // Per record, the revision of its current load; turning an extension on, off or removing it
    // replaces it, so an older load's completion changes nothing.
    std::map<Uuid, Uuid> loadRevisions;

private:
    void installRead(const std::filesystem::path& folder, std::optional<std::string> package,
                     std::optional<std::string> storeID, bool confirm, InstalledExtension record,
                     std::function<void(std::exception_ptr)> done);
    void installCopies(const std::filesystem::path& folder, std::optional<std::string> package,
                       InstalledExtension record, std::function<void(std::exception_ptr)> done);
    void finishInstallation(InstalledExtension record, std::exception_ptr loadFailure,
                            std::function<void(std::exception_ptr)> done);
    void prepareRuntimeFolder(const InstalledExtension& record);
    // Ends the record's context; the engine's refusal, if any.
    std::exception_ptr unloadContext(const Uuid& recordID);
    void markLoadFailed(const Uuid& recordID, const std::string& text);
    void tellChange(ExtensionChange change, const Uuid& recordID);
    void restoreNext(std::vector<InstalledExtension> records, std::size_t next, std::function<void()> done);
    JsonValue answerActionCall(const Uuid& recordID, const std::string& api, const JsonValue& details);
    JsonValue describedTab(const Uuid& extensionID, const BrowserTab& tab) const;
    // The commands of the extension in `folder`, each with the key it gets beside the application's
    // and the loaded extensions' keys.
    std::vector<ExtensionCommand> commandsOf(const std::filesystem::path& folder) const;

    std::shared_ptr<WebsiteDataStore> dataStore_;
    WebExtensionController controller_;
    ExtensionManagerServices services_;
    bool disposed_ = false;
    Lifetime<ExtensionManager> lifetime_{this};
};

}  // namespace mirl
