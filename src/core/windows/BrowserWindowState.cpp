/*
 * Runs one browser window: it makes and disposes the live tabs, joins the window's tab layout with
 * the application's profile records, and passes requests between tabs, window areas and
 * extensions. Tabs reach the window through the Host object given to them in makeTab. Layout
 * changes go through updateProfile, which writes the workspace in tabStrip, asks for a save when
 * the tabs moved and schedules one change notification. Work that runs later from the main queue
 * holds a weak handle from lifetime_, so it stops once the window is gone. windowWillClose
 * disposes the live tabs through their runtimes, while the destructor only cuts the ties that are
 * left.
 */
#include "core/windows/BrowserWindowState.h"

#include <algorithm>

#include "core/addresses/AddressRules.h"
#include "core/ai/SideChatState.h"
#include "core/ai/tab/TabChat.h"
#include "core/ai/tab/TabChatHost.h"
#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/base/Text.h"
#include "core/downloads/tab/TabDownloads.h"
#include "core/extensions/ExtensionManager.h"
#include "core/omnibar/SuggestionEngine.h"
#include "core/passwords/AuthenticationContext.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/search/WonderbarInput.h"
#include "core/sidebar/SiteSettingsPanelController.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabPointerLockHost.h"
#include "core/tabs/WebNotifications.h"
#include "core/web/PointerLockOffer.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/ExtensionWindow.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/TabExternalAppLinks.h"
#include "core/windows/TabSwitcher.h"
#include "core/windows/WebStorePages.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowDownloads.h"
#include "core/windows/WindowPalette.h"
#include "core/windows/WindowSuggestionStore.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

// What the window's tabs ask of it. A separate object, so that the tab port's names do not
// clash with the window's own fields.
class BrowserWindowState::Host final : public TabHost,
                                       public TabChatHost,
                                       public TabDownloadsHost,
                                       public TabFaviconsHost,
                                       public TabPasswordsHost,
                                       public TabPointerLockHost,
                                       public TabNotificationsHost {
public:
    // The window owns this object through host_, so the reference holds for the object's whole
    // life. It is made in the window's initialiser list, when the window is not fully built, so
    // the constructor must do no more than store the reference.
    explicit Host(BrowserWindowState& window) : window(window) {}

    Uuid windowID() const override { return window.id; }
    const void* application() const override { return &window.application; }
    const Profile& profile(const Uuid& profileID) const override { return window.profileRecord(profileID); }
    Uuid selectedProfileID() const override { return window.selectedProfileID.get(); }
    const BrowserPreferences& preferences() const override { return window.application.preferences(); }
    WebPageFactory& pageFactory() override { return window.application.environment().pageFactory; }
    FaviconProvider* favicons() override { return window.application.siteIcons(); }
    ChatProviders chatProviders() override { return window.application.chatProviders(); }
    std::shared_ptr<void> prepareChat(ChatSession& chat) override { return window.application.prepareChat(chat); }
    std::shared_ptr<void> prepareSideChat(SideChatState& chat) override {
        return window.application.prepareSideChat(chat);
    }
    std::vector<ContentRuleListRef> contentRuleLists() const override {
        return window.application.contentRuleLists();
    }
    bool contentRulesPending() const override { return window.application.contentRulesPending(); }
    void whenContentRulesReady(std::function<void()> next) override {
        window.application.whenContentRulesReady(std::move(next));
    }
    bool requestFiltersPending(const Uuid& profileID) const override {
        return window.application.requestFiltersPending(profileID);
    }
    void whenRequestFiltersReady(const Uuid& profileID, std::function<void()> next) override {
        window.application.whenRequestFiltersReady(profileID, std::move(next));
    }
    std::shared_ptr<WebsiteDataStore> dataStore(const Uuid& profileID) override {
        if (auto* runtime = window.application.runtime(profileID)) return runtime->dataStore();
        // A profile that is gone keeps nothing.
        return window.application.environment().dataStores.nonPersistentStore();
    }
    void openAddress(const std::string& text, bool newTab) override { window.openAddress(text, newTab); }
    void showError(const std::string& message) override { window.error = message; }
    BackgroundQueue* backgroundQueue() override { return &window.application.environment().background; }
    // The callback may be called long after this returns, so it gets the window from the lifetime
    // guard as an argument instead of capturing this.
    std::function<void(const std::string&)> laterError() override {
        return window.lifetime_.guard(
            [](BrowserWindowState& owner, const std::string& message) { owner.error = message; });
    }
    void focusPage() override { window.focusPage(); }
    void setPreferences(BrowserPreferences preferences) override {
        window.application.setPreferences(std::move(preferences));
    }
    SideChatAccess* sideChatAccess() override { return &window.application.sideChatAccess(); }
    ChatArchive* savedChats() override { return window.application.savedChats(); }
    void scheduleSave() override { window.scheduleSave(); }
    // tabs() returns a fresh vector by value, so moving the pointers out of it empties no window's
    // own list.
    std::vector<std::shared_ptr<BrowserTab>> everyWindowTab() const override {
        std::vector<std::shared_ptr<BrowserTab>> all;
        for (const auto& other : window.application.windows.get())
            for (auto& tab : other->tabs()) all.push_back(std::move(tab));
        return all;
    }
    // Ends the watch that makeTab started for this tab.
    void tabDisposed(const Uuid& tabID) override { window.sidebarMedia.unwatch(tabID); }
    void siteZoomApplied(BrowserTab& tab, double before, double after) override {
        if (auto* controller = windowtabs::controllerOf(window.application, tab.profileID))
            controller->didZoomTab(tab, before, after);
    }
    void pagesOnScreenChanged() override { window.application.pagesOnScreenChanged(); }
    void webViewMade() override { window.application.webViewMade(); }
    bool contains(const BrowserTab& tab) const override { return window.contains(tab); }
    bool isSelectedTab(const BrowserTab& tab) const override { return window.selectedTab().get() == &tab; }
    // The reasons differ in reach. A split, a pointer lock offer and a fill offer hold just the
    // tabs they name; an open passwordOffer or an attached sheet holds whichever tab of the window
    // is asked about; a running download holds the tabs of its profile.
    bool holdsTabAwake(const BrowserTab& tab) const override {
        if (auto split = window.split.active(); split && (split->left == tab.id || split->right == tab.id))
            return true;
        if (const auto& offer = window.pointerLock.offer.get(); offer && offer->tabID == tab.id) return true;
        if (window.passwords.passwordOffer.get()) return true;
        if (const auto& fill = window.passwords.passwordFillOffer.get(); fill && fill->tabID == tab.id)
            return true;
        if (window.nativeWindow() && window.nativeWindow()->hasAttachedSheet()) return true;
        return window.application.hasRunningDownload(tab.profileID);
    }
    void updateSavedTab(BrowserTab& tab) override { window.updateSavedTab(tab); }
    std::string webStoreOrigin() const override { return webStorePageOrigin(window); }
    void webStoreMessage(BrowserTab& tab, const StoreMessage& message, const ScriptMessageSender& sender) override {
        handleWebStoreMessage(window, tab, message, sender);
    }
    std::optional<Uuid> recordVisit(BrowserTab& tab) override { return window.recordVisit(tab); }
    void retitleVisit(BrowserTab& tab, const Uuid& visitID) override { window.retitleVisit(tab, visitID); }
    void passwordMessage(BrowserTab& tab, const JsonValue& body, const ScriptMessageSender& sender) override {
        window.passwordFill.handleMessage(tab, body, sender);
    }
    // A tab in the background that the offer does not name leaves the fill alone, so its own
    // navigation or closing cannot end a fill meant for another tab.
    void cancelPasswordFill(const BrowserTab& tab) override {
        const auto& offer = window.passwords.passwordFillOffer.get();
        if (window.selectedTab().get() == &tab || (offer && offer->tabID == tab.id))
            window.passwordFill.cancel(true);
    }
    TabPointerLockHost* pointerLock() override { return this; }
    TabNotificationsHost* notificationHost() override { return this; }
    void endPointerLockOffer(const BrowserTab& tab) override {
        if (const auto& offer = window.pointerLock.offer.get(); offer && offer->tabID == tab.id)
            window.pointerLock.clear();
    }
    // Gathers the facts a pointer lock decision needs at this moment. Without a native window only
    // hasWindow is set and the other fields keep their defaults, since they have no window to be
    // read from.
    PointerLockContext pointerLockContext(const BrowserTab& tab, const WebPage& view) const override {
        PointerLockContext context;
        NativeWindow* native = window.nativeWindow();
        context.hasWindow = native != nullptr;
        if (!native) return context;
        context.viewInWindow = view.isInWindow();
        // True when the page sits in some window, but not in this one's native window.
        context.viewInOwnWindow = context.viewInWindow && !native->showsPage(view);
        context.applicationActive = window.application.environment().desktop.applicationActive;
        context.windowKeyVisibleWithoutSheet = native->isKeyWindow() && !native->hasAttachedSheet();
        context.omnibarVisible = window.omnibar.visible.get();
        context.findVisible = window.find.visible.get();
        context.siteSettingsVisible = window.sitePanelController.visible.get();
        context.profileSelected = window.selectedProfileID.get() == tab.profileID;
        context.tabSelected = window.selectedTab().get() == &tab;
        return context;
    }
    // The old offer is cleared before the new one is stored; the other way round, clear would take
    // away the offer that has just arrived.
    void replacePointerLockOffer(std::shared_ptr<PointerLockOffer> offer) override {
        window.pointerLock.clear();
        window.pointerLock.offer = std::move(offer);
    }
    std::optional<BrowserSplit> activeSplit() const override { return window.split.active(); }
    // An address that does not parse is dropped without a message.
    void openLink(const std::string& address, LinkDisposition disposition, const Uuid& profileID,
                  BrowserTab& opener) override {
        if (auto url = Url::parse(address)) window.openLink(*url, disposition, profileID, &opener);
    }
    void openExternally(const std::string& address, BrowserTab& tab, const NavigationAction& action) override {
        externalLinks.open(address, tab, action);
    }
    std::shared_ptr<BrowserTab> openTabForPage(BrowserTab& opener,
                                               std::shared_ptr<const WebPageConfiguration> configuration) override {
        auto tab = window.openTab(std::nullopt, opener.profileID, false, std::move(configuration), true);
        if (tab) window.attachToOpener(*tab, opener);
        return tab;
    }
    std::shared_ptr<BrowserTab> openWindowForPage(BrowserTab& opener,
                                                  std::shared_ptr<const WebPageConfiguration> configuration) override {
        auto* coordinator = window.application.coordinator;
        BrowserWindowState* opened = coordinator ? coordinator->newWindow(opener.profileID, std::nullopt, true) : nullptr;
        if (!opened) return nullptr;
        // The engine loads into a page made for the request: the window's first tab, whose page
        // is already made, gives its place to one that has none yet.
        auto first = opened->selectedTab();
        auto tab = opened->openTab(std::nullopt, opener.profileID, false, configuration, true);
        if (!tab) return nullptr;
        // The new tab is opened before the first one is closed, so the window is not without a tab
        // in between. If openTab gave back the first tab itself, nothing is closed.
        if (first && first != tab) opened->closeTab(*first);
        opened->attachToOpener(*tab, opener);
        return tab;
    }
    bool isPopupWindow() const override { return window.isPopupWindow; }
    std::size_t tabCount() const override { return window.tabs().size(); }
    void closeWindow() override {
        if (auto* native = window.nativeWindow()) native->performClose();
    }
    void showBlockedPopupNotice(const std::string& text, std::function<void()> open) override {
        window.feedback.post(BrowserNotice::Kind::popupBlocked, "external", text, std::chrono::seconds(12),
                             "open pop-up", std::move(open));
    }
    void showPopupReopenFailedNotice() override {
        window.feedback.post(BrowserNotice::Kind::info, "external",
                             "couldn’t open this pop-up. try it again from the page.");
    }
    // The kind is checked because another notice may have replaced the pop-up's own since it was
    // posted; that one stays until its own time is up.
    void dismissBlockedPopupNotice() override {
        if (const auto& notice = window.feedback.notice.get(); notice && notice->kind == BrowserNotice::Kind::popupBlocked)
            window.feedback.dismiss();
    }
    void requestCloseTab(BrowserTab& tab) override { window.requestCloseTab(tab); }
    void closeTab(BrowserTab& tab) override { window.closeTab(tab); }
    PageSheetPresenter* sheetPresenter() override { return window.application.pageSheets; }
    sigc::signal<void()>* windowWillChange() override { return &window.objectWillChange; }
    void selectTab(BrowserTab& tab) override { window.selectTab(tab); }
    void showPointerNotice(const std::string& text) override {
        window.feedback.post(BrowserNotice::Kind::pointer, "pointer", text);
    }
    bool isKeyWindow() const override { return window.nativeWindow() && window.nativeWindow()->isKeyWindow(); }
    DownloadRequests* downloadRequests() override { return window.application.downloadRequests(); }
    // Every feature gets this same object as its host, which is why Host implements all of their
    // interfaces.
    void attachFeatures(BrowserTab& tab) override {
        TabDownloads::attach(tab, window.application.environment().clock, *this);
        TabPasswords::attach(tab, *this);
        TabFavicons::attach(tab, *this);
        TabChat::attach(tab, *this);
    }
    BrowserWindowState* ownerWindow() override { return &window; }
    WebNotifications* notifications() override { return window.application.webNotifications(); }
    // Goes through updateProfile so that the change is written to the stored profile and
    // announced. The settings map and the origin's entry are created when absent; an entry that
    // exists keeps its other fields.
    void storeSiteNotificationPermission(const Uuid& profileID, const std::string& origin, bool allow) override {
        window.updateProfile(profileID, [&](Profile& profile) {
            if (!profile.siteSettings) profile.siteSettings.emplace();
            (*profile.siteSettings)[origin].notifications = allow ? "allow" : "deny";
        });
    }
    // The profile comes first because a selection belongs to a profile's workspace: the tab has to
    // be chosen within the profile that the window now shows. The window is brought up last, with
    // the right tab already selected.
    void revealTab(BrowserTab& tab) override {
        window.selectProfile(tab.profileID, false);
        window.selectTab(tab);
        if (window.application.coordinator) window.application.coordinator->showWindow(window);
    }

    BrowserWindowState& window;
    // Built from window, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    WindowExternalAppLinks externalLinks{window.application};
};

namespace {

std::string trimmed(std::string_view text) { return std::string(trimmedWhitespaceAndNewlines(text)); }

// What a saved tab shows as its title: the pin's title, else the user's title, else the page's.
std::string displayTitle(const SavedTab& tab) {
    // A pinnedTitle left on a tab that is no longer pinned is passed over.
    if (tab.pinned && tab.pinnedTitle) return *tab.pinnedTitle;
    if (tab.customTitle) return *tab.customTitle;
    return tab.title;
}

double seconds(std::chrono::nanoseconds time) { return std::chrono::duration<double>(time).count(); }

}  // namespace

// Surrounding whitespace goes first, so a title of spaces or line breaks counts as empty and
// leaves the application's name alone, without a dash before it.
std::string windowTitle(const std::string& tabTitle) {
    auto text = trimmed(tabTitle);
    return text.empty() ? "mirl" : text + " \u2014 mirl";
}

// Gives an address only for http or https with a host and without a user name or password in it.
// Anything else, such as a file or about address or text that does not parse, gives nullopt, the
// same answer as when no address is set.
std::optional<Url> newTabAddress(const std::optional<std::string>& customNewTabURL) {
    if (!customNewTabURL) return std::nullopt;
    auto url = Url::parse(trimmed(*customNewTabURL));
    if (!url || !url->host() || url->hasUserInfo()) return std::nullopt;
    if (url->scheme() != std::string("https") && url->scheme() != std::string("http")) return std::nullopt;
    return url;
}

// ---- construction and teardown ----

BrowserWindowState::BrowserWindowState(ApplicationState& application,
                                       std::optional<SavedWindow> savedWindow, std::optional<Uuid> profileID)
    : WindowContext(savedWindow ? savedWindow->id : Uuid::make(), application),
      sidebarMedia(application.environment().mainQueue),
      host_(std::make_unique<Host>(*this)) {
    // The order of this body matters. The saved workspaces go in before the profile is chosen,
    // because restoring the split looks up that profile's workspace. The field listeners are
    // connected before the first values are assigned, so changes made by those assignments reach
    // them too.
    handle_ = lifetime_.weak();
    downloads = std::make_shared<WindowDownloads>(*this, sidebar);
    // The areas' changes are the window's changes.
    for (auto* area :
         {&omnibar.objectWillChange, &sidebar.objectWillChange, &passwords.objectWillChange,
          &sitePanelController.objectWillChange, &tabList.objectWillChange, &find.objectWillChange,
          &split.objectWillChange, &sideChat.objectWillChange, &profileSwitch.objectWillChange,
          &chrome.objectWillChange, &pointerLock.objectWillChange})
        cancellables_.push_back(area->connect([this] { objectWillChange.emit(); }));

    if (savedWindow) {
        tabStrip.workspaces = savedWindow->workspaces;
        savedFrame = savedWindow->frame;
    }

    // While the window is being built this finds no native window yet, so the title is left until
    // setNativeWindow.
    selectedProfileID.changed().connect([this] { selectedProfileDidChange(); });
    // The change handling of the sidebar setting needs the value it replaced.
    auto shownSidebar = std::make_shared<bool>(true);
    // changed() carries no value, so the handler keeps the last one it saw in a bool of its own.
    // When the sidebar is hidden, previous reads true and the bool becomes false; the next showing
    // then reports false as the value it replaced.
    sidebar.sidebarVisible.changed().connect([this, shownSidebar] {
        bool previous = *shownSidebar;
        *shownSidebar = sidebar.sidebarVisible.get();
        // Inside the lambda a bare application would name the constructor's parameter, which is
        // not captured; this-> reaches the member.
        sidebar.visibilityDidChange(previous, seconds(this->application.environment().clock.monotonic()));
    });
    // The extensions hear the sidebar's selection of tabs change.
    tabList.selectedTabIDs.changed().connect([this] {
        if (auto* controller = windowtabs::controllerOf(this->application, selectedProfileID.get()))
            controller->didChangeHighlightedTabs(extensionWindow(selectedProfileID.get()));
    });
    // The end of a drag empties draggedTabID, and the preview of where a pin would land must not
    // outlast the drag.
    tabList.draggedTabID.changed().connect([this] {
        if (!tabList.draggedTabID.get() && tabList.pinDropPreview.get())
            tabList.pinDropPreview = std::nullopt;
    });

    const auto& all = application.profiles.get();
    // An explicit profile wins over the saved one, and the first profile is the last resort. The
    // next line falls back to the first again when the chosen one no longer exists, as with a
    // saved window whose profile was deleted. The application must have at least one profile here,
    // since front() on an empty list is undefined.
    selectedProfileID = profileID ? *profileID : savedWindow ? savedWindow->selectedProfile : all.front().id;
    if (!application.profile(selectedProfileID.get())) selectedProfileID = all.front().id;
    // The split is restored only when the selected profile has a workspace, because its two tabs
    // are matched against that workspace.
    if (savedWindow && savedWindow->split)
        if (auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
            workspace != tabStrip.workspaces.end())
            split.restore(*savedWindow->split, workspace->second);
    sidebar.sidebarVisible = savedWindow ? savedWindow->sidebarVisible : true;
    sidebar.sidebarPresented = sidebar.sidebarVisible.get();

    auto& desktop = application.environment().desktop;
    // These signals belong to the application and the desktop, not to the window, so the
    // connections are kept for the destructor to cut.
    cancellables_.insert(cancellables_.end(), {
        application.objectWillChange.connect([this] { scheduleChangeNotification(); }),
        desktop.applicationDidResignActive.connect([this] {
            // The device-owner prompt itself takes the focus; that must not end its own fill.
            if (passwords.passwordAuthentication) return;
            // Losing the focus also takes back an approval already given to the selected tab, not
            // just the fill in progress.
            if (auto tab = selectedTab())
                if (auto* tabPasswords = TabPasswords::of(*tab)) tabPasswords->approvedFill.reset();
            passwordFill.cancel(false);
        }),
        desktop.windowDidBecomeKey.connect([this](const void* window, Desktop::WindowKind kind) {
            // This window becoming key is no reason to cancel. The null test keeps an unknown
            // window from passing as this one while nativeWindow_ is still null. Of the others,
            // only browser and settings windows cancel; the remaining kinds leave the fill
            // running.
            if (window && window == nativeWindow_) return;
            if (kind == Desktop::WindowKind::browser || kind == Desktop::WindowKind::settings)
                passwordFill.cancel(true);
        }),
        desktop.sessionDidResignActive.connect([this] { passwordFill.cancel(true); }),
        desktop.screensDidSleep.connect([this] { passwordFill.cancel(true); }),
    });
    // Whatever writes the split changes the pages on screen.
    cancellables_.push_back(
        split.browserSplit.changed().connect([this] { this->application.pagesOnScreenChanged(); }));
}

// The steps go from the outside in: the engine lets go of the store, then the lifetime ends so
// that queued callbacks find no window, then the signals are cut, and last the tabs that are still
// alive lose their way back. Disposing tabs is the work of windowWillClose, not of this
// destructor.
BrowserWindowState::~BrowserWindowState() {
    // The engine holds the window's store until it is suspended.
    if (suggestionEngine_) suggestionEngine_->suspend();
    lifetime_.end();
    for (auto& connection : cancellables_) connection.disconnect();
    for (auto& [tabID, connection] : tabObservers) connection.disconnect();
    // Tabs that outlive the window (still listed in a runtime) must not reach back into it.
    // The application may be going away too, so its runtimes are not asked.
    for (const auto& handle : madeTabs_)
        if (auto tab = handle.lock()) tab->detachStore();
    for (auto* previews : {&pinPreviews, &groupPreviews})
        for (auto& [key, tab] : *previews) tab->detachStore();
}

// The context's ways back to the whole window, which only the window's own definition can give.
BrowserWindowState& WindowContext::state() { return static_cast<BrowserWindowState&>(*this); }

// The cast needs the context to be the base part of a BrowserWindowState; a WindowContext made on
// its own would make the result undefined.
const BrowserWindowState& WindowContext::state() const {
    return static_cast<const BrowserWindowState&>(*this);
}

// The handle shares a pointer to the window rather than the window itself, so one lock and one
// dereference give the window's address. An expired handle gives nullptr, which callers must
// check.
WindowContext* WindowContext::of(const std::weak_ptr<BrowserWindowState*>& handle) {
    auto alive = handle.lock();
    return alive ? *alive : nullptr;
}

bool WindowContext::showsTab(const BrowserTab& tab) const {
    return BrowserWindowState::owner(tab) == &state();
}

// Asks the tab's host rather than searching the windows. A tab without a host, such as one whose
// store has been detached, belongs to no window, so showsTab is false for it.
BrowserWindowState* BrowserWindowState::owner(const BrowserTab& tab) {
    TabHost* host = tab.store();
    return host ? host->ownerWindow() : nullptr;
}

WindowContext* WindowContext::owning(const BrowserTab& tab) { return BrowserWindowState::owner(tab); }

WindowContext& WindowContext::of(BrowserWindowState& window) { return window; }

const WindowContext& WindowContext::of(const BrowserWindowState& window) { return window; }

// The pointer is stored first because the title update reads it. Null is allowed and takes the
// native window away: the title update then does nothing and the split is not told.
void BrowserWindowState::setNativeWindow(NativeWindow* window) {
    nativeWindow_ = window;
    updateWindowTitle();
    if (window) split.windowAttached();
}

// Made on first use and kept, so the engine can recognise it by its address. The hooks capture
// this, which holds because the window owns the store.
SuggestionStore& BrowserWindowState::suggestionStore() {
    if (!suggestionStore_)
        suggestionStore_ = std::make_unique<WindowSuggestionStore>(
            *this, omnibar,
            WindowSuggestionStore::Hooks{
                .tabStrips = [this] { return everyWindowsTabs(); },
                .recentlyClosedTabs =
                    [this] {
                        // recentlyClosedTabs gives the newest first and nothing for a private
                        // profile, so the suggestions inherit both rules.
                        std::vector<SuggestionClosedTab> out;
                        for (const auto& closed : recentlyClosedTabs())
                            out.push_back({closed.id, closed.saved});
                        return out;
                    },
                .paletteCommands = [this] { return paletteCommandRows(*this); },
            });
    return *suggestionStore_;
}

// Made on first use. historyDidChange and the destructor test the pointer instead of calling this,
// so that neither creates an engine just to tell it something.
SuggestionEngine& BrowserWindowState::suggestionEngine() {
    if (!suggestionEngine_) {
        const auto& environment = application.environment();
        suggestionEngine_ =
            std::make_unique<SuggestionEngine>(environment.mainQueue, environment.background, environment.clock,
                                               environment.topLevelDomains, application.wonderbarChoices());
    }
    return *suggestionEngine_;
}

void BrowserWindowState::historyDidChange(const Uuid& profileID) {
    if (!suggestionEngine_ || selectedProfileID.get() != profileID) return;
    auto& engine = *suggestionEngine_;
    engine.invalidateHistory();
    // The engine prepares the history when the address bar first asks for suggestions; until
    // then a page load would prepare up to 50,000 visits for nothing.
    if (engine.historyPreparations() == 0) return;
    // A query limited to history shows rows that this change may have altered, so it is run again
    // at once. That applies only while the engine serves this window's store; comparing the raw
    // pointer avoids creating a store for the test. In the other cases the history is just
    // prepared for the next query.
    if (engine.currentStore() == suggestionStore_.get()) {
        auto input = parseWonderbarInput(engine.previousQuery());
        if (input && input->kind == WonderbarInput::Kind::scoped && input->scope == WonderbarScope::history)
            return engine.update(engine.previousQuery(), suggestionStore());
    }
    engine.prepareHistory(suggestionStore());
}

TabHost& BrowserWindowState::tabHost() const { return *host_; }

WindowLibrary::Hooks BrowserWindowState::libraryHooks() {
    return {
        .editBookmark = [this](BookmarkDraft draft) { bookmarkDraft = std::move(draft); },
        .openAddress = [this](const std::string& text, bool newTab) { openAddress(text, newTab); },
        .dismissOmnibar = [this] { dismissOmnibar(); },
        .openBackgroundTab =
            [this](const Url& url, const Uuid& profileID) {
                return openTab(url, profileID, false, nullptr, false);
            },
    };
}

// The pointers lead into the windows' own state, so the list is gathered anew on each call and
// must not be kept beyond the life of those windows.
WindowPasswordFill::Hooks BrowserWindowState::passwordFillHooks() {
    return {
        .everyWindowsOffers =
            [this] {
                std::vector<PasswordFillState*> out;
                for (auto* window : windowtabs::allWindows(application, *this))
                    out.push_back(&window->passwords);
                return out;
            },
    };
}

// The split works through these instead of knowing the whole window. A layout change drops the
// cached sidebar entries, since a split changes which tabs have a row of their own.
WindowSplit::Hooks BrowserWindowState::splitHooks() {
    return {
        .tabs = [this] { return tabs(); },
        .selectTab = [this](BrowserTab& tab) { selectTab(tab); },
        .popOutPinnedTab = [this](BrowserTab& tab) { return popOutPinnedTab(tab, true); },
        .moveToGroup = [this](BrowserTab& tab, std::optional<Uuid> groupID) { moveTab(tab, groupID); },
        .layoutChanged = [this] { sidebarEntryCache.reset(); },
        .editBookmark = [this](BookmarkDraft draft) { bookmarkDraft = std::move(draft); },
    };
}

WindowSideChat::Hooks BrowserWindowState::sideChatHooks() {
    return {
        .focusPage = [this] { focusPage(); },
    };
}

TabHoverController::Hooks BrowserWindowState::tabHoverHooks() {
    return {
        .findTab = [this](const Uuid& id) -> std::shared_ptr<BrowserTab> {
            using List = std::vector<std::shared_ptr<BrowserTab>> (BrowserWindowState::*)() const;
            // The three list functions share one signature, so a single loop can try them in turn.
            // A list is built only when the ones before it had no match, and the first match wins.
            for (List list : {&BrowserWindowState::tabs, &BrowserWindowState::flattenedTabs,
                              &BrowserWindowState::pinnedTabs})
                for (const auto& tab : (this->*list)())
                    if (tab->id == id) return tab;
            return nullptr;
        },
        .showsGroup =
            [this](const Uuid& groupID) {
                for (const auto& group : currentGroups())
                    if (group.id == groupID) return true;
                return false;
            },
    };
}

TabSwitcher& BrowserWindowState::tabSwitcher() {
    if (!tabSwitcher_)
        tabSwitcher_ = std::make_unique<TabSwitcher>(
            *this, tabStrip,
            TabSwitcher::Hooks{
                .tabs = [this] { return tabs(); },
                .select = [this](BrowserTab& tab) { selectTab(tab); },
                .requestClose = [this](BrowserTab& tab) { requestCloseTab(tab); },
            },
            application.environment().mainQueue);
    return *tabSwitcher_;
}

// An icon being edited and a bookmark draft belong to the profile being left, so neither may carry
// over. The checks avoid writing a field that is already empty.
void BrowserWindowState::selectedProfileDidChange() {
    if (tabList.editingTabIconID.get()) tabList.editingTabIconID = std::nullopt;
    if (bookmarkDraft.get()) bookmarkDraft = std::nullopt;
    updateWindowTitle();
}

// Takes the window apart while it is still whole. Offers, panels and notices go first, then the
// live tabs of each profile are reported to the extensions and disposed, and the observers that
// remain go last. Later steps use the workspaces, so those stay in place throughout.
void BrowserWindowState::windowWillClose() {
    sideChat.cancelOpening();
    restoredInteractionStates.clear();
    // A closed window's closed tabs can never be reopened; dropping them keeps a private
    // profile's pages from outliving the window.
    auto closed = std::move(tabStrip.closedTabs);
    // A moved-from map is left in an unspecified state, so it is emptied explicitly. This happens
    // before the signals below, so a listener that looks at the closed tabs finds none; the
    // entries themselves live in the local until this function returns.
    tabStrip.closedTabs.clear();
    for (const auto& [profileID, list] : closed)
        if (!list.empty()) tabStrip.closedTabsChanged.emit(profileID);
    sidebarEntryCache.reset();
    passwordFill.cancel(true);
    passwords.passwordOffer = std::nullopt;
    for (auto& [key, tab] : pinPreviews) tab->dispose();
    pinPreviews.clear();
    tabHover.dismiss();
    sitePanelController.close();
    tabSwitcher().finish(false);
    feedback.dismiss();
    downloads->feedback().tearDown();
    pointerLock.clear();
    for (const auto& [profileID, workspace] : tabStrip.workspaces) {
        // A profile without a runtime has no live tabs anywhere.
        auto found = application.runtimes().find(profileID);
        if (found == application.runtimes().end()) continue;
        ProfileRuntime& runtime = *found->second;
        // disposeTab removes the tab from the runtime's own list, which would upset a loop running
        // over it, so this window's tabs are collected first. The shared pointers also keep each
        // tab alive until its turn is over.
        std::vector<std::shared_ptr<BrowserTab>> mine;
        for (const auto& [tabID, tab] : runtime.tabs())
            if (tab->windowID == id) mine.push_back(tab);
        for (const auto& tab : mine) {
            // The extensions hear of the closing while the tab is still listed and not yet
            // disposed. The window's own closing follows after its last tab.
            runtime.extensions().controller().didCloseTab(*tab, true);
            disposeTab(*tab, runtime);
        }
        // Looked up with find rather than extensionWindow, so a profile whose adapter was never
        // made does not get one just to be reported closed.
        if (auto adapter = adapters.find(profileID); adapter != adapters.end())
            runtime.extensions().controller().didCloseWindow(*adapter->second);
    }
    for (auto& [key, tab] : groupPreviews) tab->dispose();
    groupPreviews.clear();
    // disposeTab has already removed the observers of the tabs above. This clears what remains,
    // such as those of tabs made for a profile that has no runtime.
    for (auto& [tabID, connection] : tabObservers) connection.disconnect();
    tabObservers.clear();
    application.pagesOnScreenChanged();
}

// Extensions see one window per profile, so each profile gets its own adapter, made on first use.
// The map holds it by unique_ptr, so the returned reference survives later insertions. The adapter
// gets a weak handle to the window, not a reference.
ExtensionWindow& BrowserWindowState::extensionWindow(const Uuid& profileID) {
    auto& adapter = adapters[profileID];
    if (!adapter) adapter = std::make_unique<ExtensionWindow>(profileID, lifetime_.weak());
    return *adapter;
}

// ---- live tabs ----

std::shared_ptr<BrowserTab> BrowserWindowState::makeTab(
    const SavedTab& saved, const Uuid& profileID, std::shared_ptr<const WebPageConfiguration> configuration) {
    // May be null. The tab is then made all the same, but it is listed in no runtime and no
    // extension hears of it.
    ProfileRuntime* runtime = application.runtime(profileID);
    // An extension's own page is made with that extension's configuration.
    std::shared_ptr<const WebPageConfiguration> extensionConfiguration;
    if (runtime && saved.address)
        if (auto url = Url::parse(*saved.address); url && url->scheme() == std::string("webkit-extension"))
            for (const auto& [extensionID, context] : runtime->extensions().contexts.get()) {
                auto base = Url::parse(context.baseURL);
                // The host of an extension's address identifies the extension, so it is compared
                // with the host of each context's base address. Without a match the configuration
                // stays null.
                if (base && base->host() == url->host()) {
                    extensionConfiguration = context.configuration;
                    break;
                }
            }

    auto& environment = application.environment();
    auto tab = BrowserTab::make(saved, profileID, *host_, environment.clock, environment.mainQueue);
    tab->pendingConfiguration = configuration;
    tab->pageConfiguration = extensionConfiguration;
    if (runtime) runtime->insertTab(tab->id, tab);
    sidebarMedia.watch(*tab);
    registerPinShortcut(*tab);
    // Only the selected tab's changes re-render the window.
    auto weak = lifetime_.weak();
    // Captured as a bare pointer because it is only compared, never followed. A shared pointer
    // here would sit in the tab's own signal and keep the tab alive forever.
    BrowserTab* observed = tab.get();
    // A tab made again under the same id first drops the observer of the earlier object, which
    // would otherwise stay connected with nothing left to disconnect it.
    tabObservers[tab->id].disconnect();
    tabObservers[tab->id] = tab->objectWillChange.connect([weak, observed] {
        auto* self = Lifetime<BrowserWindowState>::get(weak);
        if (self && self->selectedTab().get() == observed) self->scheduleChangeNotification();
    });
    // Handles of tabs that are gone are swept out on each creation, so the list does not grow with
    // every tab the window has ever opened. The destructor uses it to reach tabs that are still
    // alive.
    std::erase_if(madeTabs_, [](const std::weak_ptr<BrowserTab>& handle) { return handle.expired(); });
    madeTabs_.push_back(tab->weakHandle());
    // Told last, when the tab is already listed, watched and observed, so an extension that reacts
    // at once finds it complete.
    if (runtime) runtime->extensions().controller().didOpenTab(*tab);
    return tab;
}

// Makes live tabs from saved records, then repairs the selection, makes sure the workspace is not
// empty and wakes what is on screen. It may run when some of the tabs are live already.
void BrowserWindowState::restoreTab(const std::vector<SavedTab>& saved, const Uuid& profileID,
                                    std::shared_ptr<const WebPageConfiguration> configuration) {
    ProfileRuntime* runtime = application.runtime(profileID);
    for (const auto& record : saved) {
        // A tab opened before the window's tabs were restored is live already: another object
        // for its record would leave that one, and its page, running unseen.
        if (runtime && runtime->tab(record.id)) continue;
        auto tab = makeTab(record, profileID);
        if (record.page != BrowserPage::web) continue;
        auto stored = restoredInteractionStates.find(record.id);
        if (stored == restoredInteractionStates.end()) continue;
        // The state is taken out and its entry erased, so it is used once. A tab that gets one
        // starts asleep and carries the state until it wakes; an entry holding null is dropped and
        // the tab stays as it was made.
        auto state = std::move(stored->second);
        restoredInteractionStates.erase(stored);
        if (!state) continue;
        tab->currentNavigation.sleepState = std::move(state);
        tab->sleeping = true;
    }
    const auto& workspace = tabStrip.workspaces[profileID];
    // A saved selection may be missing or name a tab the workspace no longer holds. The first tab
    // is then selected, or none when there are no tabs: with tabs A and B and a selection of C, A
    // is chosen.
    bool selectionKnown = workspace.selectedTab && workspaceHolds(profileID, *workspace.selectedTab);
    if (!selectionKnown)
        updateProfile(profileID, [](Profile& p) {
            p.selectedTab = p.tabs.empty() ? std::nullopt : std::optional<Uuid>(p.tabs.front().id);
        });
    // Looked up again because updateProfile may have replaced the layout. The new tab is selected
    // in view only when this profile is the one the window shows; restoring another profile must
    // not change what is on screen.
    if (tabStrip.workspaces[profileID].tabs.empty())
        openTab(std::nullopt, profileID, false, std::move(configuration),
                profileID == selectedProfileID.get());
    if (auto selected = selectedTab()) selected->activate();
    split.activateTabs();
}

// Null has two ordinary meanings: the profile has no runtime, or the tab exists just as a saved
// record. Callers then fall back to the record.
std::shared_ptr<BrowserTab> BrowserWindowState::liveTab(const Uuid& profileID, const Uuid& tabID) const {
    auto found = application.runtimes().find(profileID);
    if (found == application.runtimes().end()) return nullptr;
    return found->second->tab(tabID);
}

bool BrowserWindowState::workspaceHolds(const Uuid& profileID, const Uuid& tabID) const {
    return tabStrip.holds(profileID, tabID);
}

// Removal from the runtime comes last because it may release the last owner of the tab, after
// which the reference would dangle. A caller that needs the tab afterwards must hold its own
// shared pointer, as windowWillClose does.
void BrowserWindowState::disposeTab(BrowserTab& tab, ProfileRuntime& runtime) {
    tab.dispose();
    if (auto* previews = application.previewCache()) previews->remove(tab.id);
    if (auto observer = tabObservers.find(tab.id); observer != tabObservers.end()) {
        observer->second.disconnect();
        tabObservers.erase(observer);
    }
    runtime.removeTab(tab.id);
}

// ---- address bar opening ----

void BrowserWindowState::showOmnibar(bool createsTab, std::optional<std::string> text) {
    // The address bar stays shut during onboarding, and the notice and the pointer lock offer are
    // then left as they are.
    if (application.onboardingVisible.get()) return;
    feedback.dismiss();
    pointerLock.clear();
    auto selected = selectedTab();
    // The selected tab's address goes along with the optional text; with no tab selected there is
    // none to pass.
    omnibar.open(createsTab, text, selected ? selected->url.get() : std::nullopt);
}

// ---- profile view and updates ----

const std::vector<SavedTab>& BrowserWindowState::savedTabs(const Uuid& profileID) const {
    // The empty list is static because a reference is returned and must outlive the call. A
    // reference to a real list points into the workspace, so it must not be held across a layout
    // change.
    static const std::vector<SavedTab> none;
    auto it = tabStrip.workspaces.find(profileID);
    return it == tabStrip.workspaces.end() ? none : it->second.tabs;
}

std::optional<Uuid> BrowserWindowState::savedSelection(const Uuid& profileID) const {
    auto it = tabStrip.workspaces.find(profileID);
    return it == tabStrip.workspaces.end() ? std::nullopt : it->second.selectedTab;
}

// The one way to change a profile together with this window's tabs. The change may edit tabs,
// selection and settings at once, although they are stored in two places. A profile the
// application does not know is ignored, and the change does not run.
void BrowserWindowState::updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) {
    if (!application.profile(profileID)) return;
    // The change sees the stored record joined with this window's tab layout; the layout then
    // goes back to the workspace and the rest stays in the application's record, uncopied.
    std::vector<SavedTab> tabs;
    std::optional<Uuid> selectedTab;
    if (auto it = tabStrip.workspaces.find(profileID); it != tabStrip.workspaces.end()) {
        tabs = it->second.tabs;
        selectedTab = it->second.selectedTab;
    }
    // The lambda lends the tabs to the record, runs the change and takes them back, so the record
    // keeps no tabs from this window. It works on locals by reference and the result is read right
    // below, so it has to run before this call returns.
    application.updateProfile(profileID, [&](Profile& stored) {
        stored.tabs = std::move(tabs);
        stored.selectedTab = selectedTab;
        change(stored);
        tabs = std::move(stored.tabs);
        selectedTab = stored.selectedTab;
    });
    // A change that moved the window's tabs is a change of the open tabs too.
    auto& workspace = tabStrip.workspaces[profileID];
    // Compared before setLayout, while the workspace still holds the old layout and tabs has not
    // been moved away. Changing a site's notification setting leaves both equal, so no save is
    // asked for here; closing a tab makes them differ.
    if (workspace.tabs != tabs || workspace.selectedTab != selectedTab) scheduleSave();
    tabStrip.setLayout(profileID, std::move(tabs), selectedTab);
    updateWindowTitle();
    scheduleChangeNotification();
    application.pagesOnScreenChanged();
}

// Merges a burst of changes: three calls before the queue gets to the task lead to a single
// signal. The flag is set when the task is posted and keeps the later calls from posting more.
void BrowserWindowState::scheduleChangeNotification() {
    if (notificationPending_) return;
    notificationPending_ = true;
    auto weak = lifetime_.weak();
    application.environment().mainQueue.post([weak] {
        auto* self = Lifetime<BrowserWindowState>::get(weak);
        if (!self) return;
        // Cleared before the signal goes out, so a change made by a listener posts a new task
        // instead of being swallowed.
        self->notificationPending_ = false;
        self->updateWindowTitle();
        self->objectWillChange.emit();
    });
}

void BrowserWindowState::updateWindowTitle() {
    if (!nativeWindow_) return;
    std::string tabTitle;
    if (auto it = tabStrip.workspaces.find(selectedProfileID.get());
        it != tabStrip.workspaces.end() && it->second.selectedTab) {
        const Uuid& selected = *it->second.selectedTab;
        // The live tab knows the current title. The saved record serves for a tab that has not
        // been made yet, as before the window's tabs are restored.
        if (auto live = liveTab(selectedProfileID.get(), selected)) {
            tabTitle = live->displayTitle();
        } else {
            for (const auto& tab : it->second.tabs)
                if (tab.id == selected) {
                    tabTitle = displayTitle(tab);
                    break;
                }
        }
    }
    auto title = windowTitle(tabTitle);
    // This runs on every merged change, so the native window is touched only when the text really
    // differs.
    if (nativeWindow_->title() != title) nativeWindow_->setTitle(title);
}

// Builds what is written to disk, as a copy, so the changes below do not reach the live
// workspaces. Private profiles are left out entirely, and with no other kind of profile there is
// nothing to save.
std::optional<SavedWindow> BrowserWindowState::savedWindow() const {
    std::vector<Uuid> kept;
    for (const auto& p : application.profiles.get())
        if (!p.privateMode) kept.push_back(p.id);
    if (kept.empty()) return std::nullopt;
    auto isKept = [&](const Uuid& profileID) {
        return std::find(kept.begin(), kept.end(), profileID) != kept.end();
    };
    SavedWindow saved;
    saved.id = id;
    // A private selection must not be recorded, so the first profile that is kept stands in for
    // it.
    saved.selectedProfile = isKept(selectedProfileID.get()) ? selectedProfileID.get() : kept.front();
    for (const auto& [profileID, workspace] : tabStrip.workspaces)
        if (isKept(profileID)) saved.workspaces.emplace(profileID, workspace);
    // A window that has no native window yet keeps the frame it was restored with; otherwise
    // saving early would lose it.
    saved.frame = nativeWindow_ ? std::optional<std::string>(nativeWindow_->frameText()) : savedFrame;
    saved.sidebarVisible = sidebar.sidebarVisible.get();
    // The split belongs to the selected profile, so it is left out when that profile is private.
    if (auto shown = split.browserSplit.get(); shown && isKept(selectedProfileID.get())) {
        saved.split = SavedSplit{shown->left, shown->right, shown->fraction};
        // The right tab has no row of its own while the split shows: the order keeps its place
        // beside the left one, so that it stays there also when the split is not taken back.
        if (auto workspace = saved.workspaces.find(selectedProfileID.get());
            workspace != saved.workspaces.end() && workspace->second.sidebarOrder) {
            auto& order = *workspace->second.sidebarOrder;
            auto left = std::find(order.begin(), order.end(), shown->left);
            // With the order A, B, C and a split of A and D, the saved order becomes A, D, B, C.
            // It stays untouched when the left tab is not in it or the right one already is, so no
            // tab is listed twice.
            if (left != order.end() && std::find(order.begin(), order.end(), shown->right) == order.end())
                order.insert(std::next(left), shown->right);
        }
    }
    return saved;
}

// Reads the stored list from its end, so the entry added last comes first. A private profile gives
// an empty list even when it has closed tabs.
std::vector<BrowserWindowState::RecentlyClosedTab> BrowserWindowState::recentlyClosedTabs() const {
    std::vector<RecentlyClosedTab> out;
    if (profileRecord(selectedProfileID.get()).privateMode) return out;
    auto found = tabStrip.closedTabs.find(selectedProfileID.get());
    if (found == tabStrip.closedTabs.end()) return out;
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
        out.push_back({it->saved.id, it->saved});
    return out;
}

std::map<Uuid, std::vector<SavedTab>> BrowserWindowState::otherProfileTabs() const {
    std::map<Uuid, std::vector<SavedTab>> out;
    for (const auto& [profileID, workspace] : tabStrip.workspaces) {
        if (profileID == selectedProfileID.get()) continue;
        std::vector<SavedTab> holding;
        for (const auto& saved : workspace.tabs) {
            auto live = liveTab(profileID, saved.id);
            // Without a usable live tab the saved record decides: a web page counts only when it
            // has an address, so an empty new tab is left out, while any other kind of page counts
            // as it is. Profiles with nothing to show get no entry.
            bool counts = live && !live->isDisposed.get()
                              ? !live->isSettledOnURL()
                              : saved.page != BrowserPage::web || saved.address.has_value();
            if (counts) holding.push_back(saved);
        }
        if (!holding.empty()) out.emplace(profileID, std::move(holding));
    }
    return out;
}

// This window's strip comes first and is then skipped in the loop, so it is not listed twice. The
// entries point at the live strips and hold only as long as their windows do.
std::vector<WindowTabStrip> BrowserWindowState::everyWindowsTabs() {
    std::vector<WindowTabStrip> out{{this, &tabStrip}};
    for (const auto& other : application.windows.get())
        if (other.get() != this) out.push_back({other.get(), &other->tabStrip});
    return out;
}

// tabs() returns a copy of the list, so erasing the pinned ones leaves the window's own order
// alone.
std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::unpinnedTabs() const {
    auto all = tabs();
    std::erase_if(all, [](const std::shared_ptr<BrowserTab>& tab) { return tab->pinned.get(); });
    return all;
}

// ---- sidebar and page geometry ----

bool BrowserWindowState::revealSidebarOnHover(SidebarPresentation::Point point, double time) {
    // Hovering means nothing without a native window. When there is one but its content size is
    // unknown, the question still goes to the sidebar, with an empty size.
    if (!nativeWindow_) return false;
    std::optional<SidebarPresentation::Size> size;
    if (auto content = nativeWindow_->contentSize()) size = SidebarPresentation::Size{content->width, content->height};
    return sidebar.revealOnHover(point, time, size);
}

}  // namespace mirl
