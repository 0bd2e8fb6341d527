#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/web/WebPage.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;

// A window as the extensions of one profile see it.
class ExtensionWindow {
public:
    ExtensionWindow(Uuid profileID, std::weak_ptr<BrowserWindowState*> store)
        : profileID(profileID), store_(std::move(store)) {}

    const Uuid profileID;
    // None once the window state has gone.
    BrowserWindowState* store() const {
        auto alive = store_.lock();
        return alive ? *alive : nullptr;
    }

private:
    std::weak_ptr<BrowserWindowState*> store_;
};

// A loaded extension: its pages live under `baseURL` ("webkit-extension://<host>/") and are
// made with its own page configuration.
struct WebExtensionContext {
    std::string baseURL;
    std::shared_ptr<WebPageConfiguration> configuration;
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
        };
        Kind kind;
        const BrowserTab* tab = nullptr;
        // activateTab: the profile's tab that was active before.
        const BrowserTab* previousTab = nullptr;
        const ExtensionWindow* window = nullptr;
        bool windowIsClosing = false;
        std::size_t fromIndex = 0;
        unsigned properties = 0;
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

// The web extensions of one profile. Deliberately minimal until the extension subsystem lands:
// it knows its profile and store, reports to its controller, keeps the loaded extensions'
// contexts and can be disposed; it has no extensions to load yet.
class ExtensionManager {
public:
    ExtensionManager(const Uuid& profileID, std::shared_ptr<WebsiteDataStore> dataStore)
        : profileID(profileID), dataStore_(std::move(dataStore)) {}

    const Uuid profileID;
    WebExtensionController& controller() { return controller_; }
    // The loaded extensions, by extension id.
    Published<std::map<Uuid, WebExtensionContext>> contexts;

    // Loads the profile's installed extensions; `done` runs when they are loaded. Does
    // nothing once disposed.
    void restoreExtensions(std::function<void()> done);
    // Closes everything the manager opened; later calls do nothing.
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    std::shared_ptr<WebsiteDataStore> dataStore_;
    WebExtensionController controller_;
    bool disposed_ = false;
};

}  // namespace mirl
