/*
 * Registers the engine's extension namespaces, giving each a set of callbacks into the runtime. A
 * callback gets an extension's record id and looks the extension up anew through `loadedOf`,
 * because it may have been unloaded since the namespace was added. One that isn't loaded yields
 * null, an empty value, an error or no action, depending on the port. Calls that need the browser
 * go through `browserCalls_`, whose members may be unset and are mostly tested before use.
 */
#include "core/extensions/ExtensionNotifications.h"
#include "core/extensions/api/ActionApi.h"
#include "core/extensions/api/AlarmsApi.h"
#include "core/extensions/api/CommandsApi.h"
#include "core/extensions/api/CookiesApi.h"
#include "core/base/Clock.h"
#include "core/extensions/api/DeclarativeNetRequestApi.h"
#include "core/extensions/api/MenusApi.h"
#include "core/extensions/api/NotificationsApi.h"
#include "core/extensions/api/PermissionsApi.h"
#include "core/extensions/api/RuntimeApi.h"
#include "core/extensions/api/ScriptingApi.h"
#include "core/extensions/api/StorageApi.h"
#include "core/extensions/api/TabsApi.h"
#include "core/extensions/api/WebNavigationApi.h"
#include "core/extensions/api/WebRequestApi.h"
#include "web/WebKitPage.h"
#include "web/extensions/ExtensionScheme.h"
#include "web/extensions/PageFrames.h"
#include "web/extensions/WebKitExtensionRuntime.h"

// The ports the engine's namespaces reach the loaded extensions and the engine through.

namespace mirl {

// Points at the entry inside `loaded_`, so the result is for use at once and not for keeping: it
// dangles when the extension is unloaded.
WebKitExtensionRuntime::Loaded* WebKitExtensionRuntime::loadedOf(const Uuid& recordID) {
    auto found = loaded_.find(recordID);
    return found == loaded_.end() ? nullptr : &found->second;
}

// The callbacks capture the runtime by plain `this`, so they must not be called after it is
// destroyed.
void WebKitExtensionRuntime::addEngineNamespaces() {
    // Events for an extension that is no longer loaded are dropped. The notifications and
    // permissions ports each get a copy of this callback.
    ExtensionPageEvents toPages = [this](const Uuid& recordID, const std::string& name,
                                         const JsonValue& arguments) {
        if (auto* loaded = loadedOf(recordID)) dispatchToPages(loaded->key, name, arguments);
    };
    // Returns the manifest by value, so the caller can keep it when the extension is unloaded; a
    // default `JsonValue` stands for one not loaded.
    auto manifest = [this](const Uuid& recordID) {
        auto* loaded = loadedOf(recordID);
        return loaded ? loaded->manifest : JsonValue();
    };
    // These two give access by function instead of by value, so a namespace sees what the members
    // hold at the time of the call, even if they were set after this ran.
    ActionCallsAccess actionCalls = [this]() -> const ActionCalls& { return actionCalls_; };
    TabCallsAccess tabCalls = [this]() -> const auto& { return browserCalls_.answer; };
    namespaces_.add(
        makeStorageApi({[this](const Uuid& recordID) {
                            auto* loaded = loadedOf(recordID);
                            return loaded ? loaded->storage.get() : nullptr;
                        },
                        [this](const Uuid& recordID, const JsonValue& arguments, bool contentScripts) {
                            auto* loaded = loadedOf(recordID);
                            if (!loaded) return;
                            // The extension's own pages hear of each change reported here; its
                            // content scripts do so only when the storage namespace asks for it.
                            dispatchToPages(loaded->key, "storage.changed", arguments);
                            if (contentScripts)
                                dispatchToContentScripts(*loaded, "storage.changed", arguments);
                        }}));
    namespaces_.add(makeAlarmsApi([this](const Uuid& recordID) -> ExtensionAlarms* {
        auto* loaded = loadedOf(recordID);
        if (!loaded) return nullptr;
        // Granted since it loaded: it runs, so its alarms may start at once.
        if (!loaded->alarms) {
            loaded->alarms = makeAlarms(*loaded);
            loaded->alarms->start();
        }
        return loaded->alarms.get();
    }));
    namespaces_.add(makeNotificationsApi(
        {[this](const Uuid& recordID) {
             auto* loaded = loadedOf(recordID);
             return loaded ? &loaded->notifications : nullptr;
         },
         [this](const Uuid& recordID, const std::string& id,
                const std::optional<ExtensionNotice>& notice) -> std::optional<std::string> {
             // With no `notify` set, a call that carries a notice gets the `noNotificationService`
             // text, while one without a notice gets nullopt, as there is nothing to show.
             if (!browserCalls_.notify)
                 return notice ? std::optional<std::string>(noNotificationService) : std::nullopt;
             return browserCalls_.notify(recordID, id, notice);
         },
         toPages}));
    namespaces_.add(makeMenusApi([this](const Uuid& recordID) {
        auto* loaded = loadedOf(recordID);
        return loaded ? loaded->menus.get() : nullptr;
    }));
    namespaces_.add(makePermissionsApi(
        {manifest,
         [this](const Uuid& recordID) -> const InstalledExtension* {
             auto* loaded = loadedOf(recordID);
             return loaded ? &loaded->record : nullptr;
         },
         [this](const Uuid& recordID, const InstalledExtension& record) { regrant(recordID, record); },
         [this](const Uuid& recordID, const std::string& request, std::function<void(bool)> answer) {
             // With nobody to ask, the request is refused at once, so the caller still gets its
             // answer.
             if (!browserCalls_.ask) return answer(false);
             // The answer may come much later, so it passes through the runtime's lifetime guard
             // and not through a bare callback.
             browserCalls_.ask(
                 recordID, request,
                 lifetime_.guard([answer](WebKitExtensionRuntime&, bool allowed) { answer(allowed); }));
         },
         toPages}));
    namespaces_.add(makeCommandsApi(actionCalls, [this](const Uuid& recordID) {
        auto* loaded = loadedOf(recordID);
        return loaded ? loaded->folder : std::filesystem::path();
    }));
    // The three names share one implementation and the same `actionCalls`, so they act on the same
    // state.
    for (const char* name : {"action", "browserAction", "pageAction"})
        namespaces_.add(makeActionApi(name, actionCalls));
    namespaces_.add(makeCookiesApi({[this] { return cookieJar(); },
                                    [this] {
                                        std::vector<std::int64_t> tabs;
                                        // Without a `pages` callback the list is empty, not an
                                        // error.
                                        if (browserCalls_.pages)
                                            for (const auto& [number, page] : browserCalls_.pages())
                                                tabs.push_back(number);
                                        return tabs;
                                    }}));
    // The last callback gives the time in milliseconds from a clock in seconds: 1.5 becomes 1500.
    namespaces_.add(makeDeclarativeNetRequestApi(
        {[this](const Uuid& recordID) {
             auto* loaded = loadedOf(recordID);
             return loaded ? loaded->requestRules.get() : nullptr;
         },
         [this](const Uuid& recordID, std::function<void(std::optional<std::string>)> done) {
             auto* loaded = loadedOf(recordID);
             if (!loaded) return done("The extension is not loaded.");
             // Queued before the compile starts, so that even a compile that finishes at once
             // finds it waiting. Success becomes nullopt, and a failure becomes its text.
             loaded->waitingForRules.push_back([done](bool succeeded, const std::string& text) {
                 done(succeeded ? std::nullopt : std::optional<std::string>(text));
             });
             compileRequestRules(recordID);
         },
         [this](const Uuid& recordID) {
             auto* loaded = loadedOf(recordID);
             return loaded ? &loaded->matches : nullptr;
         },
         [this] { return clock_.now().unixSeconds() * 1000.0; }}));
    for (const char* name : {"tabs", "windows"}) namespaces_.add(makeTabsApi(name, tabCalls));
    namespaces_.add(makeScriptingApi(
        {tabCalls, manifest,
         [this](const Uuid& recordID) {
             auto* loaded = loadedOf(recordID);
             return loaded ? loaded->registrations.get() : nullptr;
         },
         [this](const Uuid& recordID) {
             // An extension that has gone needs no scripts installed, so this does nothing then.
             if (auto* loaded = loadedOf(recordID)) installRegisteredScripts(*loaded);
         },
         [this](const Uuid& recordID, const ExtensionCall& call, bool version2, ExtensionApiReply reply) {
             auto* loaded = loadedOf(recordID);
             if (!loaded) return reply(ExtensionApiAnswer::reject("The extension is not loaded."));
             // A successful injection gives its result as JSON text, which is parsed before it
             // resolves the call; a failure's text becomes the rejection.
             inject(*loaded, call, version2, [reply](bool succeeded, const std::string& text) {
                 reply(succeeded ? ExtensionApiAnswer::resolve(parseJson(text))
                                 : ExtensionApiAnswer::reject(text));
             });
         }}));
    // A listener is kept under both the extension and the page that added it, and is dropped by
    // its number within that pair. `request.page` is an untyped pointer, cast back to the web view
    // it stands for here.
    namespaces_.add(makeWebRequestApi(
        {[this](const ExtensionApiRequest& request, RequestListener listener) {
             keepRequestListener(request.recordID, static_cast<WebKitWebView*>(request.page),
                                 std::move(listener));
         },
         [this](const ExtensionApiRequest& request, std::int64_t number) {
             dropRequestListener(request.recordID, static_cast<WebKitWebView*>(request.page), number);
         }}));
    namespaces_.add(makeWebNavigationApi(
        [this](std::int64_t tab, std::function<void(std::optional<std::vector<InjectionFrame>>)> done) {
            // `url` is filled in by `page()`, so a tab can have an address and yet no page.
            std::optional<std::string> url;
            auto page = browserCalls_.page ? browserCalls_.page(tab, url) : nullptr;
            // Neither an address nor a page means there is no such tab, which nullopt tells apart
            // from an empty frame list.
            if (!url && !page) return done(std::nullopt);
            // A tab whose page isn't made shows its top frame alone.
            auto* shown = dynamic_cast<WebKitPage*>(page.get());
            if (!shown || !shown->view()) {
                InjectionFrame top;
                top.url = url.value_or("");
                return done(std::vector<InjectionFrame>{top});
            }
            // `done` is captured by value because the frames arrive after this callback has
            // returned.
            PageFrames::ask(shown->view(), [done](WebKitWebView*, std::vector<InjectionFrame> frames) {
                done(std::move(frames));
            });
        }));
    // Filled in member by member and moved into the namespace at the end, so any new callback has
    // to be set before that last line.
    RuntimeApiPort runtime;
    runtime.openOptionsPage = [this](const Uuid& recordID) { return openOptionsPage(recordID); };
    runtime.keepUninstallURL = [this](const Uuid& recordID, const std::string& url) {
        // The address is stored in the loaded entry alone here, so a later call overwrites it.
        if (auto* loaded = loadedOf(recordID)) loaded->uninstallURL = url;
    };
    runtime.report = [this](const Uuid& recordID, const std::string& kind, const std::string& text) {
        if (browserCalls_.report) browserCalls_.report(recordID, kind, text);
    };
    runtime.reload = [this](const Uuid& recordID) {
        auto* loaded = loadedOf(recordID);
        if (!loaded) return;
        // The extension starts again, and its other pages with it: their ports and answers
        // belonged to the background that went.
        for (WebKitWebView* own : ExtensionScheme::ownViewsOf(session(), loaded->key))
            if (own != loaded->background.get()) webkit_web_view_reload(own);
        if (loaded->background) webkit_web_view_reload(loaded->background.get());
    };
    runtime.baseURL = [this](const Uuid& recordID) {
        auto* loaded = loadedOf(recordID);
        return loaded ? ExtensionScheme::baseURL(loaded->key) : std::string();
    };
    runtime.hasHiddenDocument = [this](const Uuid& recordID) { return hiddenDocuments_.count(recordID) > 0; };
    runtime.createHiddenDocument = [this](const Uuid& recordID, const std::string& url,
                                          std::function<void(std::optional<std::string>)> done) {
        // Turns the runtime's success flag and text into the port's form, where nullopt means
        // success and a string is the error.
        createHiddenDocument(recordID, url, [done](bool succeeded, const std::string& text) {
            done(succeeded ? std::nullopt : std::optional<std::string>(text));
        });
    };
    runtime.closeHiddenDocument = [this](const Uuid& recordID) { closeHiddenDocument(recordID); };
    runtime.userScripts = [this](const Uuid& recordID) { return userScriptHost(recordID); };
    // Needs a loaded extension: `at` throws `std::out_of_range` for an unknown id instead of
    // giving null. The pointer leads into the entry and lasts no longer than it.
    runtime.nativePort = [this](const Uuid& recordID) { return &loaded_.at(recordID).userScriptPort; };
    runtime.fromBackground = [this](const ExtensionApiRequest& request) {
        auto* loaded = loadedOf(request.recordID);
        // Compares the views' addresses only. It is false when the extension has no background,
        // and for a call from any other of its pages.
        return loaded && loaded->background &&
               static_cast<WebKitWebView*>(request.page) == loaded->background.get();
    };
    runtime.attachNativePort = [this](const Uuid& recordID, const std::string& portID) {
        attachUserScriptPort(recordID, portID);
    };
    namespaces_.add(makeRuntimeApi(std::move(runtime)));
}

}  // namespace mirl
