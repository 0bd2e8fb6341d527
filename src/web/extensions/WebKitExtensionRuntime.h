#pragma once

#include <webkit/webkit.h>

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/extensions/ContentScriptRegistrations.h"
#include "core/extensions/DeclarativeNetRequestMatches.h"
#include "core/extensions/DeclarativeNetRequestRules.h"
#include "core/extensions/ExtensionAlarms.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionNavigation.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionStorageArea.h"
#include "core/extensions/ExtensionTabs.h"
#include "core/extensions/UserScriptHost.h"
#include "core/extensions/WebRequestEvents.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/web/WebsiteDataStore.h"
#include "platform/GLibHandle.h"
#include "web/WebKitContentRuleStore.h"
#include "web/extensions/WebKitOffscreenDocument.h"

namespace mirl {

class Clock;
class WebKitPage;
class MainQueue;

// The extensions of one profile running on WebKitGTK: each loaded one is served on its own
// "webkit-extension://<key>/" address to the profile's views, and its background runs in a
// hidden view of the profile's session.
class WebKitExtensionRuntime final : public ExtensionRuntime {
public:
    // The extensions' alarms keep the time of `clock` (the system's by default).
    WebKitExtensionRuntime(std::shared_ptr<WebsiteDataStore> dataStore, MainQueue& queue,
                           const Clock* clock = nullptr);
    ~WebKitExtensionRuntime() override;
    WebKitExtensionRuntime(const WebKitExtensionRuntime&) = delete;
    WebKitExtensionRuntime& operator=(const WebKitExtensionRuntime&) = delete;

    void read(const std::filesystem::path& folder,
              std::function<void(std::optional<ExtensionReading>, std::exception_ptr)> done) override;
    void load(const InstalledExtension& record, const std::filesystem::path& folder, const std::string& key,
              std::function<void(std::exception_ptr)> done) override;
    std::exception_ptr unload(const Uuid& recordID) override;
    void performAction(const Uuid& recordID, const JsonValue& tab) override;
    void whenRequestFiltersReady(std::function<void()> next) override;
    void runCommand(const Uuid& recordID, const std::string& name, const JsonValue& tab) override;
    void setActionCalls(ActionCalls calls) override { actionCalls_ = std::move(calls); }
    void setBrowserCalls(BrowserCalls calls) override { browserCalls_ = std::move(calls); }
    void dispatchEvent(const std::string& name, const EventArguments& arguments) override;
    bool hasOptionsPage(const Uuid& recordID) const override;
    std::optional<std::string> openOptionsPage(const Uuid& recordID) override;
    std::vector<std::pair<Uuid, std::vector<ShownMenuItem>>> menuItems(
        const MenuContext& context) const override;
    void clickMenuItem(const Uuid& recordID, const JsonValue& itemID, const MenuContext& context,
                       const JsonValue& tab) override;

    // A view of a page of the loaded extension at `url` (its pop-up, say), which reaches the
    // extension's files and API; none when the extension is not loaded or the address is not
    // one of its pages. A pop-up's view reports its page's size as it changes.
    GObjectRef<WebKitWebView> makePageView(const Uuid& recordID, const std::string& url, bool popup = false);

    // The user-script host of a loaded extension; none without "userScripts".
    UserScriptHost* userScriptHost(const Uuid& recordID) const;

    // The hidden view of a loaded extension's background; none without one.
    WebKitWebView* backgroundView(const Uuid& recordID) const;
    // The view of the extension's hidden document; none without one.
    WebKitWebView* hiddenDocumentView(const Uuid& recordID) const;

private:
    // One end of a port between the extension's worlds: a frame of a view, in the content-script
    // world or (empty) the extension's own page.
    struct PortEnd {
        std::shared_ptr<GWeakRef> view;
        std::string world;
        std::uint64_t frameID = 0;
        bool mainFrame = true;
    };
    struct Port {
        Uuid recordID;
        PortEnd opener;
        std::vector<PortEnd> receivers;
    };

    struct Loaded {
        InstalledExtension record;
        std::string key;
        std::filesystem::path folder;
        JsonValue manifest;
        GObjectRef<WebKitWebView> background;
        // Whether the background is a page (not a worker's host), which its other pages reach.
        bool backgroundPage = false;
        std::unique_ptr<ExtensionStorageAreas> storage;
        // With "alarms"; they start once the extension can hear them.
        std::unique_ptr<ExtensionAlarms> alarms;
        // With "contextMenus" or "menus": the items of its pages' context menus.
        std::unique_ptr<ExtensionMenuItems> menus;
        // The notifications it shows on the desktop, by its ids.
        std::map<std::string, ExtensionNotice> notifications;
        // The user-script manager's host, with "userScripts"; the id of its background's port.
        std::unique_ptr<UserScriptHost> userScripts;
        std::string userScriptPort;
        // Kept for the extension; never opened without the user.
        std::string uninstallURL;
        // The request rules and where the engine keeps them compiled, with "declarativeNetRequest"
        // or "declarativeNetRequestWithHostAccess"; the compile of this generation is the one used.
        std::unique_ptr<DeclarativeNetRequestRules> requestRules;
        std::unique_ptr<WebKitContentRuleStore> ruleStore;
        std::uint64_t rulesGeneration = 0;
        // The calls that changed the rules, answered once the engine has them.
        std::vector<std::function<void(bool, const std::string&)>> waitingForRules;
        // With "declarativeNetRequestFeedback" or "activeTab": the compiled rules as the browser
        // matches them again, and the matches of the last minutes.
        std::unique_ptr<DeclarativeNetRequestMatcher> matcher;
        DeclarativeNetRequestMatchLog matches;
        // The webRequest listeners of the extension's pages, with "webRequest", and whether the
        // extensions page was told of a listener that didn't decide in time.
        std::vector<std::pair<std::shared_ptr<GWeakRef>, RequestListener>> requestListeners;
        bool reportedLateListener = false;
        // Whether its background (with "webRequest") hasn't run its scripts yet, and whether its
        // first rules aren't in the engine yet: pages wait for both at a start.
        bool startingListeners = false;
        bool startingRules = false;
        // The request events its background listened to in its earlier runs (kept beside its
        // copies) and in this one: a background whose start goes on after its page's load (say
        // while it reads its filter lists) adds the listeners that decide only once it is done,
        // so it listens once it hears all it heard before.
        std::set<std::string> listenedBefore;
        std::set<std::string> listening;
        bool backgroundRan = false;
        // The content scripts it registered while running, kept beside its copies.
        std::unique_ptr<ContentScriptRegistrations> registrations;
    };

    WebKitNetworkSession* session() const;
    void stop(const Uuid& recordID, Loaded& loaded);
    // Puts the registered content scripts into the session's views; false when a file can't be
    // read.
    bool installRegisteredScripts(const Loaded& loaded);
    void closeHiddenDocument(const Uuid& recordID);
    // Makes the extension's hidden document; `reply` answers once it loaded or failed.
    void createHiddenDocument(const Uuid& recordID, const std::string& url,
                              std::function<void(bool, const std::string&)> reply);
    // Hands an event to every page and worker of the extension: its name and arguments.
    void dispatchToPages(const std::string& key, const std::string& name, const JsonValue& arguments);
    // Hands an event to the extension's content scripts in the frames it may reach.
    void dispatchToContentScripts(const Loaded& loaded, const std::string& name, const JsonValue& arguments);
    // Hands a `tabs.sendMessage` message to the content scripts of every frame of the tab, or of
    // the frame or document its options name.
    void sendToTab(const Loaded& loaded, const ExtensionCallSource& source, const ExtensionCall& call,
                   std::function<void(bool, const std::string&)> reply);
    // The shown page of the tab a tabs.sendMessage or tabs.connect call names; null once `reply`
    // was told why there is none.
    WebKitPage* messagedTab(const ExtensionCall& call, const std::string& function,
                            const std::function<void(bool, const std::string&)>& reply);
    // Gives a loaded extension the grants of its changed record and keeps that record.
    void regrant(const Uuid& recordID, const InstalledExtension& record);
    // Runs a `scripting` call's script in the tab it names (`version2`: for version 2's `tabs` calls).
    void inject(const Loaded& loaded, const ExtensionCall& call, bool version2,
                std::function<void(bool, const std::string&)> reply);
    // Runs an injection in the frames of the view it names and the extension may reach, in `world`
    // (empty: the page's own).
    static void injectInFrames(WebKitWebView* view, const InstalledExtension& record, const std::string& key,
                               ExtensionInjection injection, const std::string& world,
                               std::function<void(bool, const std::string&)> reply);
    static void runInFrames(WebKitWebView* view, const ExtensionInjection& injection,
                            const std::vector<InjectionFrame>& frames, const std::string& world,
                            std::function<void(bool, const std::string&)> reply);
    // Puts the user scripts of the extension's registrations into the session's views.
    void installUserScripts(const Uuid& recordID);
    // The user-script host's messages on the port `portID` go to the extension's background.
    void attachUserScriptPort(const Uuid& recordID, const std::string& portID);
    // A message of a user-script document, and the background's port to the user-script host.
    void answerUserScriptPage(Loaded& loaded, WebKitWebView* view, const ExtensionCallSource& source,
                              const ExtensionCall& call, std::function<void(bool, const std::string&)> reply);
    // The sender a receiver sees: with the tab, where the call came from a tab's page.
    JsonValue senderOf(const Uuid& recordID, WebKitWebView* view, const ExtensionCallSource& source) const;
    // The number of the tab that shows `view`; none for another view.
    std::optional<std::int64_t> tabOf(WebKitWebView* view) const;
    // A message for every page of the extension but the sender's: the first answer is the reply.
    void broadcast(const Loaded& loaded, WebKitWebView* view, const JsonValue& message,
                   const JsonValue& sender, std::function<void(bool, const std::string&)> reply);
    // Opens a port to the extension's pages, or to a tab's content scripts.
    void openPort(const Uuid& recordID, WebKitWebView* view, const ExtensionCallSource& source,
                  const ExtensionCall& call, std::function<void(bool, const std::string&)> reply);
    // What each receiver offered the port `portID` says, whether it took it; once all said, the
    // opener's `reply` tells whether any did, and a port none took goes.
    std::function<void(const PortEnd&, bool)> portOpening(
        const std::string& portID, std::size_t receivers,
        std::function<void(bool, const std::string&)> reply);
    void answerPort(WebKitWebView* view, const ExtensionCallSource& source, const ExtensionCall& call,
                    std::function<void(bool, const std::string&)> reply);
    // A view that holds an end of a port ends its ports when it goes: the other ends hear it.
    void watchPortEnd(WebKitWebView* view);
    void endPortsOfGoneViews();
    // Compiles the extension's request rules and puts them into the session's views; the calls
    // waiting for them are answered then. Refused rules are listed on the extensions page.
    void compileRequestRules(const Uuid& recordID);
    // Puts the script that tells of loads the engine stopped into the session's views while an
    // extension keeps its matches, and takes it out once none does.
    void followRuleMatches();
    // Keeps, for each extension that keeps its matches, the rules that acted on a request of
    // `view`'s page: with `stopped`, the blocks alone (the request never left), else the rest.
    // An extension loaded from its folder with "declarativeNetRequestFeedback" hears each match.
    void recordRuleMatches(WebKitWebView* view, DeclarativeNetRequestRequest request, bool stopped,
                           const std::string& requestID);
    // Hears the loads the engine stopped in the view's pages.
    void watchStoppedLoads(WebKitWebView* view);
    // Follows a tab view's main-frame loads for the webNavigation events.
    void watchNavigation(WebKitWebView* view);
    // Hands a webNavigation event of a tab's view to the extensions that may hear it.
    void dispatchNavigation(WebKitWebView* view, NavigationEventFacts facts);
    // A page's webRequest listeners go when it loads anew; the web processes hear the filters.
    void keepRequestListener(const Uuid& recordID, WebKitWebView* view, RequestListener listener);
    // Ends the start's wait for the extension's listeners once its background ran its scripts
    // and listens to what it listened to before.
    void settleStartingListeners(const Uuid& recordID);
    void noteListenedEvents(const Loaded& loaded, const std::set<std::string>& events);
    // What the background listened to at its last start is what it listens to a while after this
    // one began: the events it stopped hearing are no longer waited for.
    void forgetEventsNoLongerListened(const Uuid& recordID);
    void dropRequestListener(const Uuid& recordID, WebKitWebView* view, std::int64_t number);
    void watchRequestListeners(WebKitWebView* view);
    void announceRequestListeners();
    // A web process's request of a page this runtime knows: the listeners that may hear it do,
    // and the answer is what the deciding ones made of it; false for a page of another runtime.
    bool answerRequest(const webrequest::Ask& ask, std::function<void(const webrequest::Answer&)>& answer);
    void rememberRequest(const webrequest::Ask& ask, bool cancelled);
    // The profile's website data, or the default session's where the runtime was given none.
    std::shared_ptr<WebsiteDataStore> cookieJar();
    // The alarms of a loaded extension, in its record's folder; they fire to all its pages.
    std::unique_ptr<ExtensionAlarms> makeAlarms(const Loaded& loaded);
    // Tells the browser what happened to an extension's side file.
    SideFileProblem fileProblem();
    // Tells a background that has loaded why it started: installed, updated or the browser's start.
    void announceStart(const Uuid& recordID);
    Loaded* loadedOf(const Uuid& recordID);
    // The namespaces the engine serves, each over its ports (WebKitExtensionNamespaces.cpp).
    void addEngineNamespaces();
    // Answers a call of one of the loaded extensions' worlds.
    void handleCall(WebKitWebView* view, const ExtensionCallSource& source, const ExtensionCall& call,
                    std::function<void(bool, const std::string&)> reply);

    std::shared_ptr<WebsiteDataStore> dataStore_;
    MainQueue& queue_;
    const Clock& clock_;
    ActionCalls actionCalls_;
    BrowserCalls browserCalls_;
    ExtensionApiTable namespaces_;
    std::map<Uuid, Loaded> loaded_;
    // The order the extensions loaded in, which their menu items keep.
    std::vector<Uuid> loadOrder_;
    // Those waiting for the starting extensions' request listeners and rules.
    std::vector<std::function<void()>> waitingForFilters_;
    void settleRequestFilters();
    // The views user-script documents spoke from, by the identity their hosts know them by.
    std::map<std::string, WebKitWebView*> userScriptViews_;
    // At most one hidden document per extension, by record id.
    std::map<Uuid, std::unique_ptr<WebKitOffscreenDocument>> hiddenDocuments_;
    std::map<std::string, Port> ports_;
    // The views whose pages' requests the web processes tell of, by page id.
    std::map<std::uint64_t, std::shared_ptr<GWeakRef>> requestViews_;
    // What the web processes told of their pages' latest requests, by page id and address: the
    // request's id and type, and whether a listener cancelled it; the browser's own view of the
    // response takes them.
    struct ToldRequest {
        std::uint64_t requestID = 0;
        std::string type;
        bool cancelled = false;
        std::int64_t frameID = 0;
        std::int64_t parentFrameID = -1;
    };
    std::map<std::uint64_t, std::map<std::string, ToldRequest>> toldRequests_;
    std::uint64_t lastBrowserRequestID_ = 0;
    // The stopped loads' script is in the session's views.
    bool followingRuleMatches_ = false;
    // The engine says only that the jar changed: while a loaded extension holds "cookies", the
    // jar's cookies as last read, against which a burst of changes is read once on the main loop
    // and told as the cookies that came and went.
    struct CookieWatch {
        gulong handler = 0;
        std::optional<std::vector<WebsiteCookie>> last;
        bool reading = false;
        bool posted = false;
        bool changedSinceRead = false;
    };
    CookieWatch cookieWatch_;
    // Starts or stops following the jar as the loaded extensions hold "cookies" or not.
    void followCookies();
    void jarChanged();
    void readCookies();

public:
    // A tab view's resource got its response, finished or failed: the listeners of the event hear
    // it. (For the view's watch.)
    void dispatchResponseEvent(WebKitWebView* view, WebKitWebResource* resource, const char* event,
                               const GError* error);

private:
    Lifetime<WebKitExtensionRuntime> lifetime_{this};
};

}  // namespace mirl
