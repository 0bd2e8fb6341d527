/*
 * Drives one browser tab: it makes the web page on demand, follows its navigations, and copies
 * page state into the tab's own fields and its saved record. A load resets the navigation record,
 * may wait for blocker lists or request filters, then hands the address to the engine, whose
 * callbacks move the tab through start, commit and finish or failure. Each callback checks the
 * navigation handle, and delayed work checks the page or navigation id, so late answers fall away.
 * Sleeping stores session state and drops the page, and activation restores it. Opener trails let
 * Back cross into the history of the tab that opened this one.
 */
#include "core/tabs/BrowserTab.h"

#include <algorithm>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/base/Resources.h"
#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/privacy/ContentRules.h"
#include "core/tabs/NavigationFailure.h"
#include "core/tabs/NavigationPolicy.h"
#include "core/tabs/PageUserScripts.h"
#include "core/tabs/TabPointerLockHost.h"
#include "core/web/UserAgents.h"

namespace mirl {

namespace {

constexpr auto openerRestoreApproval = std::chrono::seconds(2);
// The wait between a woken page finishing its load and the scroll back to where it slept.
constexpr auto sleepScrollDelay = std::chrono::milliseconds(100);

bool schemeIs(const Url& url, std::string_view lowerCase) {
    return url.scheme() && asciiLowercased(*url.scheme()) == lowerCase;
}

// A pinned tab's home address is kept only as a web address that names no user or password.
std::optional<std::string> savableAddress(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto url = Url::parse(*text);
    if (!url || !(schemeIs(*url, "http") || schemeIs(*url, "https")) || url->hasUserInfo())
        return std::nullopt;
    return url->absoluteString();
}

}  // namespace

// Only the listed minutes are accepted; any other number falls back to 30. A stored 45 gives 30
// minutes, or 1800 seconds, and the power saver cuts that to 300. A stored 5 is already 300
// seconds and stays the same with or without the saver.
std::chrono::seconds tabSleepInterval(const std::optional<std::int64_t>& tabSleepMinutes, bool powerSaver) {
    std::int64_t minutes = 30;
    if (tabSleepMinutes) {
        for (std::int64_t allowed : {5, 10, 15, 30, 60, 120, 240})
            if (*tabSleepMinutes == allowed) minutes = allowed;
    }
    std::chrono::seconds interval = std::chrono::minutes(minutes);
    if (powerSaver) interval = std::min<std::chrono::seconds>(interval, std::chrono::seconds(300));
    return interval;
}

std::shared_ptr<BrowserTab> BrowserTab::make(const SavedTab& saved, const Uuid& profileID, TabHost& store,
                                             Clock& clock, MainQueue& queue) {
    auto tab = std::make_shared<BrowserTab>(MadeShared(), saved, profileID, store, clock, queue);
    // The helpers' delayed work reaches the tab through its handle, which exists once the tab
    // is shared.
    store.attachFeatures(*tab);
    return tab;
}

BrowserTab::BrowserTab(MadeShared, const SavedTab& saved, const Uuid& profileID_, TabHost& store,
                       Clock& clock, MainQueue& queue)
    : id(saved.id),
      profileID(profileID_),
      windowID(store.windowID()),
      mediaSources(clock, queue),
      finder(queue),
      store_(&store),
      clock_(clock),
      queue_(queue) {
    lastActivated = clock_.now();
    // A web tab saved without an address and under one of the two older default titles takes the
    // present default, the same words `load` uses for an address with no host. A tab that has an
    // address keeps its title, even if a site really is called "New Tab".
    std::string savedTitle = saved.title;
    if (!saved.address && saved.page == BrowserPage::web &&
        (savedTitle == "New Tab" || savedTitle == "new tab"))
        savedTitle = "start page";
    title = savedTitle;
    // An address that does not parse leaves the tab without one. The field is set directly and no
    // page is made here; that waits for the first `webView()` call, usually from a load or a wake.
    if (saved.address) url = Url::parse(*saved.address);
    page = saved.page;
    pinned = saved.pinned;
    pinnedTitle = saved.pinnedTitle;
    pinnedIcon = saved.pinnedIcon;
    pinPresentation = saved.pinPresentation;
    customIcon = saved.customIcon;
    customTitle = saved.customTitle;
    pinnedShortcutID = saved.pinnedShortcutID;
    groupID = saved.groupID;
    groupMemberID = saved.groupMemberID;
    // A pinned tab takes its home address from the saved record's own rule; an unpinned one
    // carries the stored value along as it is.
    pinnedAddress = saved.pinned ? saved.homeAddress() : saved.pinnedAddress;
}

// The signal goes out first, while the members are still whole. The connections hold a bare
// `this`, and so does the page as its delegate, so both are cut before the members go: a page that
// someone else keeps alive would otherwise call into a destroyed tab.
BrowserTab::~BrowserTab() {
    going_.emit();
    for (auto& connection : observations_) connection.disconnect();
    if (existingWebView_) existingWebView_->setDelegate(nullptr);
    features_.clear();
}

// ---- the page ----

WebPage* BrowserTab::webView() {
    // After disposal the tab holds its page only weakly, so this gives the page as long as another
    // owner keeps it and null afterwards. The tab does not extend the life of the pointer it
    // returns here.
    if (isDisposed) return disposedWebView_.lock().get();
    if (existingWebView_) return existingWebView_.get();
    if (!store_) return nullptr;
    WebPageConfiguration configuration;
    // A pending configuration takes precedence over the tab's lasting one and serves for a single
    // page. The lasting one is copied, so pages made later for this tab can use it again.
    if (auto given = std::move(pendingConfiguration))
        configuration = *given;
    else if (pageConfiguration)
        configuration = *pageConfiguration;
    // Without this, the page made on waking from sleep could be built from the one-off
    // configuration a second time.
    pendingConfiguration.reset();
    // A page made anew for a tab that has left the extension's pages is an ordinary one.
    if (!configuration.extensionKey.empty() && url.get() && !schemeIs(*url.get(), "webkit-extension"))
        configuration.extensionKey.clear();
    if (!configuration.dataStore) configuration.dataStore = store_->dataStore(profileID);
    // The member is set before the steps below because `applyContentRules` and `observeWebView`
    // work on `existingWebView_` and not on a parameter.
    existingWebView_ = std::shared_ptr<WebPage>(store_->pageFactory().makePage(configuration));
    existingWebView_->setDelegate(this);
    finder.setWebView(existingWebView_.get());
    // Starts closed for every new page; `applySiteSettings` opens it for a site whose settings
    // allow automatic pop-ups.
    existingWebView_->setJavaScriptCanOpenWindowsAutomatically(false);
    existingWebView_->setDeveloperExtrasEnabled(store_->preferences().developerMenu.value_or(false));
    installUserScripts(*existingWebView_);
    // The handler holds the tab weakly, so a message that arrives after the tab is gone is
    // dropped. The page pointer tells the tab which page sent it, since the tab can have replaced
    // its page by then.
    addPageScriptMessageHandlers(*existingWebView_, [handle = weakHandle(), page = existingWebView_.get()](
                                                        std::string_view name, const JsonValue& body,
                                                        const ScriptMessageSender& sender) {
        if (auto tab = handle.lock()) tab->handleScriptMessage(name, body, sender, page);
    });
    // A new page starts without rule lists.
    appliedRules_.clear();
    applyContentRules();
    observeWebView();
    WebPage* made = existingWebView_.get();
    store_->webViewMade();
    return made;
}

void BrowserTab::installUserScripts(PageScripts& page) {
    addPageUserScripts(page, store_ ? store_->webStoreOrigin() : std::string(defaultWebStoreOrigin));
    tellHelpers([&](TabHelper& helper) { helper.addPageScripts(page); });
}

// Brings the page's rule lists in line with the tab's current address by difference. With A and B
// applied and B and C wanted, A is removed, C is added and B stays untouched. When the blocker
// does not apply to the host, nothing is wanted and all applied lists come off. The host is read
// from `url`, so a caller that changes the address must do so first.
void BrowserTab::applyContentRules() {
    if (!store_ || !existingWebView_ || isDisposed) return;
    const Profile& profile = store_->profile(profileID);
    std::optional<std::string> host = url.get() ? url.get()->host() : std::nullopt;
    std::vector<ContentRuleListRef> wanted;
    if (blocksContent(profile.blockerEnabled, profile.allowedSites, host))
        wanted = store_->contentRuleLists();
    auto contains = [](const std::vector<ContentRuleListRef>& lists, const ContentRuleListRef& list) {
        return std::find(lists.begin(), lists.end(), list) != lists.end();
    };
    for (const auto& list : appliedRules_)
        if (!contains(wanted, list)) existingWebView_->removeContentRuleList(list);
    for (const auto& list : wanted)
        if (!contains(appliedRules_, list)) existingWebView_->addContentRuleList(list);
    // This record is the only basis for the next difference, so it has to match what is on the
    // page; `webView()` empties it for a new page for the same reason.
    appliedRules_ = std::move(wanted);
}

// Needs a page in `existingWebView_`. The callbacks capture a bare `this`, which holds because
// both `releaseWebView` and the destructor disconnect them.
void BrowserTab::observeWebView() {
    WebPage& view = *existingWebView_;
    // The connections end with the page: a released page reports nothing more to the tab.
    observations_ = {
        view.titleChanged().connect([this] {
            // The web page outlives a switch to a built-in page, so its late title must not
            // replace the built-in page's title.
            if (page != BrowserPage::web || !existingWebView_) return;
            std::string pageTitle = existingWebView_->title();
            if (!pageTitle.empty()) {
                title = pageTitle;
                // The page named itself after it finished: its visit takes the name too.
                if (currentNavigation.untitledVisit &&
                    currentNavigation.untitledVisit->navigation == currentNavigation.id &&
                    currentNavigation.untitledVisit->address == url.get() && store_)
                    store_->retitleVisit(*this, currentNavigation.untitledVisit->visit);
                // Dropped at the first real title whether or not it matched, so one visit is
                // renamed at most once and a script that keeps changing the title does not keep
                // rewriting history.
                currentNavigation.untitledVisit.reset();
            }
            updateSavedTab();
        }),
        view.addressChanged().connect([this] {
            // While a requested address is pending, the tab already shows the target, and a change
            // reported by the old page would overwrite it. The commit clears the request, and from
            // then on changes within the page are followed.
            if (page != BrowserPage::web || currentNavigation.requestedURL || !existingWebView_) return;
            auto address = pageURL();
            if (!address) return;
            setURL(address);
            updateSavedTab();
        }),
        view.loadingChanged().connect([this] {
            loading = existingWebView_->isLoading();
            // The profile's extensions hear a load start and end with the tab's record.
            updateSavedTab();
        }),
        view.progressChanged().connect([this] { progress = existingWebView_->progress(); }),
        view.secureChanged().connect([this] { secure = existingWebView_->hasOnlySecureContent(); }),
        view.fullscreenChanged().connect(
            [this] { inElementFullscreen = existingWebView_->isInElementFullscreen(); }),
        view.backForwardChanged().connect([this] { refreshBackForward(); }),
        view.navigationStarted().connect([this](NavigationHandle n) { navigationStarted(n); }),
        view.navigationCommitted().connect([this](NavigationHandle n) { navigationCommitted(n); }),
        view.navigationFinished().connect([this](NavigationHandle n) { navigationFinished(n); }),
        view.navigationFailed().connect(
            [this](NavigationHandle n, const NavigationError& error) { navigationFailed(n, error); }),
        view.webProcessTerminated().connect([this] { webProcessTerminated(); }),
        // The page let a close request go ahead, or closed itself; the tab goes once the page's
        // own call is over.
        view.closeRequested().connect([this, source = &view] {
            // The weak handle covers a tab that goes away before the queued call runs.
            queue_.post([handle = weakHandle(), source] {
                if (auto tab = handle.lock()) tab->pageDidClose(source);
            });
        }),
    };
}

// Takes the page away from the tab but leaves the address, title and sleep state, so the tab can
// make a new page later. It also works with no page, in which case only the hover, media, capture
// and connections are cleared.
void BrowserTab::releaseWebView() {
    clearHoveredLink();
    mediaSources.reset();
    endPointerCapture(false);
    for (auto& connection : observations_) connection.disconnect();
    observations_.clear();
    if (!existingWebView_) return;
    finder.setWebView(nullptr);
    // The tab gives up its reference before stopping the page, so anything the stop calls back
    // finds no page and returns early. The local reference keeps the page alive through the last
    // calls.
    auto view = std::move(existingWebView_);
    existingWebView_.reset();
    // Zero means no navigation is being followed, and the handle checks in the navigation
    // callbacks then accept whichever one comes next.
    currentNavigation.handle = 0;
    currentNavigation.requestedURL.reset();
    view->stop();
    view->setDelegate(nullptr);
    view->pauseAllMedia();
    // Whoever still holds the page (a host that shows it) lets it go; the tab never uses it again.
}

std::optional<Url> BrowserTab::pageURL() const {
    if (!existingWebView_) return std::nullopt;
    std::string address = existingWebView_->address();
    auto kept = boundedAddress(address);
    // An empty address, or one that `boundedAddress` reduces to nothing, counts as no address.
    if (kept.empty()) return std::nullopt;
    return Url::parse(kept);
}

// ---- loading ----

void BrowserTab::setURL(std::optional<Url> value) {
    // The old value is copied out first, because `urlDidChange` compares it with the new one.
    auto previous = url.get();
    url = std::move(value);
    urlDidChange(previous);
}

void BrowserTab::urlDidChange(const std::optional<Url>& previous) {
    if (previous == url.get()) return;
    // A new revision marks each real change of address. `adoptOpenerTrail` stores the opener's
    // revision and `returnTarget` compares it, so once the opener has moved, Back no longer closes
    // this tab in its favour. Setting the same address again keeps the revision.
    pageRevision = Uuid::make();
    refreshBackForward();
}

// Starts a navigation the browser itself asks for. Schemes other than http, https and
// webkit-extension are ignored without an error. The tab shows the target at once, before the
// engine has answered, and `requestedURL` stays set until the navigation commits, finishes or is
// given up.
void BrowserTab::load(const Url& target, bool reload) {
    if (isDisposed) return;
    if (!schemeIs(target, "https") && !schemeIs(target, "http") && !schemeIs(target, "webkit-extension"))
        return;
    // Nothing of the navigation before carries over, but the engine's navigation in flight: the
    // tab follows it until the new load, which stops it, replaces it.
    NavigationRecord fresh;
    fresh.handle = currentNavigation.handle;
    fresh.requestedURL = target;
    fresh.authenticationURL = target;
    fresh.reloadRequested = reload;
    currentNavigation = std::move(fresh);
    tellHelpers([&target](TabHelper& helper) { helper.loadStarted(target); });
    clearHoveredLink();
    mediaSources.reset();
    loaded = true;
    sleeping = false;
    page = BrowserPage::web;
    refreshNavigationState();
    // The address must be in place before `webView()` below: a page made there reads it to decide
    // whether to keep the extension key and which rule lists to start with.
    setURL(target);
    title = target.host() ? *target.host() : "start page";
    navigationError = std::nullopt;
    closeReader();
    WebPage* view = webView();
    if (!view) return;
    view->stop();
    view->pauseAllMedia();
    applySiteSettings(target);
    bool waitsForRules = waitsForContentRules(target);
    // At a start, the profile's extensions that filter requests would miss the page's requests
    // before their listeners and rules are in place.
    bool waitsForFilters = store_ && store_->requestFiltersPending(profileID);
    if (waitsForRules || waitsForFilters) {
        // The page goes to the engine only with the blocker's lists on it (they come once the
        // blocker has them) and, at a start, once those extensions listen. A later load or page
        // of the tab takes this one's place.
        auto go = [weak = weakHandle(), navigation = currentNavigation.id, target] {
            // Everything is checked again because any amount of time may have passed. If A waits
            // and the user then loads B, A's turn finds B as the requested address and stops, so
            // only B reaches the engine.
            auto tab = weak.lock();
            if (!tab || tab->isDisposed || tab->currentNavigation.id != navigation ||
                tab->currentNavigation.requestedURL != target)
                return;
            WebPage* page = tab->webView();
            if (!page) return;
            // The page may have been set up before the lists existed, so they are put on now,
            // ahead of the first request.
            tab->applyContentRules();
            tab->currentNavigation.handle = page->load(target.absoluteString());
            tab->updateSavedTab();
        };
        if (!waitsForRules) {
            store_->whenRequestFiltersReady(profileID, std::move(go));
        } else {
            // The tab's host is asked again once the lists came: the tab may have moved meanwhile.
            store_->whenContentRulesReady([weak = weakHandle(), go = std::move(go)]() mutable {
                // The two waits run one after the other: lists first, then, if still pending, the
                // extensions' filters. The closure is mutable because it passes `go` on by moving
                // it.
                auto tab = weak.lock();
                if (!tab || tab->isDisposed) return;
                if (tab->store_ && tab->store_->requestFiltersPending(tab->profileID))
                    return tab->store_->whenRequestFiltersReady(tab->profileID, std::move(go));
                go();
            });
        }
        // Shown as loading meanwhile; the engine's own state takes over once it loads.
        loading = true;
        updateSavedTab();
        return;
    }
    currentNavigation.handle = view->load(target.absoluteString());
    updateSavedTab();
}

// A load waits only if the blocker would act on this host. On an allowed site, or with the blocker
// off, it does not wait for the lists even while they are pending.
bool BrowserTab::waitsForContentRules(const Url& target) const {
    if (!store_ || !store_->contentRulesPending()) return false;
    const Profile& profile = store_->profile(profileID);
    return blocksContent(profile.blockerEnabled, profile.allowedSites, target.host());
}

// Gives a tab an address without fetching it: no page is made, and `activate` loads the address
// when the tab is first shown. A tab that has already loaded or has a page navigates right away
// instead.
void BrowserTab::holdAddress(const Url& target) {
    if (isDisposed) return;
    if (loaded || existingWebView_) {
        load(target, false);
        return;
    }
    page = BrowserPage::web;
    setURL(target);
    title = target.host() ? *target.host() : "start page";
    updateSavedTab();
}

void BrowserTab::reload() {
    if (!isLiveWebPage()) return;
    currentNavigation.reloadRequested = true;
    // A request that has not committed is started over in full, since an engine reload would
    // repeat the page still showing and not the one asked for.
    if (currentNavigation.requestedURL) {
        load(*currentNavigation.requestedURL, true);
        return;
    }
    // A page that loaded well is reloaded by the engine, in place. After an error, or in a tab not
    // loaded yet, the address goes through `load` again, which also clears the error.
    if (loaded && !navigationError.get()) {
        if (existingWebView_) currentNavigation.handle = existingWebView_->reload();
        return;
    }
    if (url.get()) {
        load(*url.get(), true);
        return;
    }
    if (existingWebView_) currentNavigation.handle = existingWebView_->reload();
}

void BrowserTab::reloadFromOrigin() {
    if (!isLiveWebPage()) return;
    // Makes the page if the tab has none, unlike `reload`, which goes through `load` for that.
    WebPage* view = webView();
    if (!view) return;
    currentNavigation.reloadRequested = true;
    currentNavigation.handle = view->reloadFromOrigin();
    // Its end is told as one, for what the page declares to be fetched again even unchanged.
    if (currentNavigation.handle)
        currentNavigation.originReload = currentNavigation.handle;
    else
        currentNavigation.reloadRequested = false;  // nothing started that would clear it
}

bool BrowserTab::isLiveWebPage() const {
    return !isDisposed && page == BrowserPage::web && url.get().has_value();
}

// The history counted here includes the opener's, so Back can be offered in a new tab whose own
// list has nothing behind it.
void BrowserTab::refreshBackForward() {
    canGoBack = !historyItems(true).empty();
    canGoForward = !historyItems(false).empty();
}

// The activity policies of the web views follow the resource monitor, which is not here yet.
void BrowserTab::refreshNavigationState() {
    refreshBackForward();
    if (store_) store_->pagesOnScreenChanged();
}

void BrowserTab::updateSavedTab() {
    if (store_) store_->updateSavedTab(*this);
}

void BrowserTab::showBuiltInPage(BrowserPage builtIn) {
    // The page is stopped but kept. From here `page` is no longer `web`, which is what makes the
    // navigation callbacks ignore it.
    if (existingWebView_) existingWebView_->stop();
    currentNavigation.requestedURL.reset();
    setURL(std::nullopt);
    page = builtIn;
    // Run after `page` has changed: `historyItems` gives nothing for a built-in page, so both Back
    // and Forward go off.
    refreshNavigationState();
    // Qualified because the member `title` hides the free function of the same name.
    title = mirl::title(builtIn);
    // The new id cancels work waiting under the old one, such as a load held back for rules or a
    // delayed scroll.
    currentNavigation.id = Uuid::make();
    loading = false;
    navigationError = std::nullopt;
    closeReader();
}

// ---- lifecycle ----

void BrowserTab::activate() {
    if (isDisposed) return;
    lastActivated = clock_.now();
    // Waking needs a stored session state. It is moved out of the record, so a second activation
    // does not restore again, and `restoringFromSleep` tells `navigationFinished` not to count the
    // restored page as a new visit.
    if (sleeping && page == BrowserPage::web && currentNavigation.sleepState) {
        sleeping = false;
        auto state = std::move(currentNavigation.sleepState);
        currentNavigation.sleepState.reset();
        loaded = true;
        currentNavigation.restoringFromSleep = true;
        WebPage* view = webView();
        if (!view) return;
        // Zoom and user agent go on before the restore, so the first request of the woken page
        // already carries them.
        if (url.get()) applySiteSettings(*url.get());
        currentNavigation.handle = view->restoreSessionState(*state).value_or(0);
        return;
    }
    // Only a web tab that has never loaded, or was only given an address by `holdAddress`, still
    // has something to fetch.
    if (loaded || page != BrowserPage::web) return;
    if (url.get()) load(*url.get(), false);
}

// Ends the tab for good; a second call does nothing. Helpers are told twice: once while the tab
// still works, and again after `isDisposed` has turned away new loads and the opener state is
// gone.
void BrowserTab::dispose() {
    if (isDisposed) return;
    // The conversation is kept while the tab can still reach its window; a failed save says so
    // in the window.
    tellHelpers([](TabHelper& helper) { helper.tabDisposing(); });
    isDisposed = true;
    if (store_) store_->tabDisposed(id);
    pendingOpenerReturn.reset();
    currentNavigation.confirmedOpenerCloseID.reset();
    currentNavigation.approvedOpenerRestore.reset();
    openerTrail.reset();
    openerReturnTrail.reset();
    openerReturnItem.reset();
    openerBoundaryItem.reset();
    sideChatVisible = false;
    tellHelpers([](TabHelper& helper) { helper.tabDisposed(); });
    clearBlockedPopup();
    // Taken before `releaseWebView` empties the member, so that `webView()` can still find the
    // page while a host shows it.
    disposedWebView_ = existingWebView_;
    closeReader();
    if (TabPointerLockHost* host = pointerLockHost()) host->endPointerLockOffer(*this);
    finder.reset(true);
    pendingLoginUsername.reset();
    pendingConfiguration.reset();
    currentNavigation.sleepState.reset();
    currentNavigation.sleepScrollPosition.reset();
    releaseWebView();
}

// Gathers what the constructor reads back. Sleep state, history and opener trails are not part of
// it, so a restored tab starts from its address alone.
SavedTab BrowserTab::savedTab() const {
    SavedTab saved;
    saved.id = id;
    saved.title = title;
    // An address that names a user or a password is never kept.
    if (url.get() && !url.get()->hasUserInfo()) saved.address = url.get()->absoluteString();
    saved.pinned = pinned;
    saved.page = page;
    saved.pinnedTitle = pinnedTitle;
    saved.pinnedIcon = pinnedIcon;
    saved.pinPresentation = pinPresentation;
    // Stricter than the tab's own address above: besides dropping user names and passwords, it
    // keeps only http and https.
    saved.pinnedAddress = savableAddress(pinnedAddress);
    saved.pinnedShortcutID = pinnedShortcutID;
    saved.customTitle = customTitle;
    saved.groupID = groupID;
    saved.groupMemberID = groupMemberID;
    saved.customIcon = customIcon;
    return saved;
}

// A pinned title counts only while the tab is pinned; next comes the custom title, then the page's
// own.
std::string BrowserTab::displayTitle() const {
    if (pinned && pinnedTitle.get()) return *pinnedTitle.get();
    if (customTitle.get()) return *customTitle.get();
    return title;
}

// True only for a web tab at rest without an address: nothing loading, no error, and a page that
// is absent or blank. A tab that shows a site gives false.
bool BrowserTab::isSettledOnURL() const {
    if (page != BrowserPage::web || url.get() || loading || navigationError.get()) return false;
    return !existingWebView_ || existingWebView_->address().empty();
}

void BrowserTab::clearHoveredLink() {
    hoveredLinkFrame.reset();
    if (hoveredLink.get()) hoveredLink = std::nullopt;
}

// ---- sleep ----

bool BrowserTab::canUnload(std::chrono::seconds idleInterval, bool sleepEnabled) const {
    // Any single condition keeps the page awake. The later ones protect what a restore could not
    // bring back, such as playing media, a capture or an open inspector.
    if (!store_ || !existingWebView_ || !sleepEnabled) return false;
    if (store_->profile(profileID).privateMode || store_->isSelectedTab(*this)) return false;
    if (page != BrowserPage::web || !loaded || sleeping || !sleepEligibleNavigation) return false;
    // Reaching the interval exactly is enough: with 1800 seconds, a tab idle for 1799 stays and
    // one idle for 1800 may go.
    if (clock_.now().secondsSince(lastActivated) < static_cast<double>(idleInterval.count())) return false;
    if (loading || existingWebView_->isLoading() || navigationError.get() || readerArticle.get() || pinned)
        return false;
    if (!mediaSources.media.get().empty()) return false;
    if (existingWebView_->isInElementFullscreen() || existingWebView_->isCapturingMedia() ||
        existingWebView_->isInspectorShown())
        return false;
    if (pointerCaptureFrame || store_->holdsTabAwake(*this)) return false;
    // The page must be on the very address the tab shows, because waking compares against that
    // address before it scrolls.
    auto address = pageURL();
    if (!url.get() || address != url.get()) return false;
    if (!isWebAddress(*url.get())) return false;
    // Without session state there would be nothing to wake the page from.
    return existingWebView_->sessionState() != nullptr;
}

// Puts the tab to sleep in two steps, since the scroll position has to come from the page by
// script. `done`, if given, hears false on each path that gives up and true once the page is
// released.
void BrowserTab::unloadIfEligible(std::chrono::seconds idleInterval, bool sleepEnabled,
                                  std::function<void(bool slept)> done) {
    auto answer = [done = std::move(done)](bool slept) {
        if (done) done(slept);
    };
    if (!canUnload(idleInterval, sleepEnabled)) return answer(false);
    // These three record the tab as it was when the script was sent. A new page, a new navigation
    // or an activation in between changes one of them, and the answer then no longer counts.
    std::weak_ptr<WebPage> view = existingWebView_;
    Uuid navigation = currentNavigation.id;
    Date activated = lastActivated;
    existingWebView_->evaluateScript(
        pageScript("unload-check.js"), ScriptWorld::client,
        [handle = weakHandle(), view, navigation, activated, idleInterval, sleepEnabled,
         answer](const ScriptResult& result) {
            auto tab = handle.lock();
            if (!tab || !result.value || !result.value->isObject()) return answer(false);
            const JsonValue& position = *result.value;
            // The numbers come from the page, so a missing, non-numeric or infinite coordinate
            // cancels the sleep before it is stored as a scroll target.
            if (!position["x"].isNumber() || !position["y"].isNumber() ||
                !std::isfinite(position["x"].asDouble()) || !std::isfinite(position["y"].asDouble()))
                return answer(false);
            if (view.lock() != tab->existingWebView_ || tab->currentNavigation.id != navigation ||
                tab->lastActivated != activated || !tab->canUnload(idleInterval, sleepEnabled))
                return answer(false);
            auto state = tab->existingWebView_->sessionState();
            if (!state) return answer(false);
            // Session state, position and address are stored before the release, which leaves
            // these three fields alone.
            tab->currentNavigation.sleepState = std::move(state);
            tab->currentNavigation.sleepScrollPosition =
                ScrollPosition{position["x"].asDouble(), position["y"].asDouble()};
            tab->currentNavigation.sleepRestoreURL = tab->url.get();
            // A sleeping page has nothing to find in; it wakes with the find bar closed.
            tab->finder.reset(true);
            tab->releaseWebView();
            // `activate` wakes a tab only when `sleeping` is set and a sleep state is stored; it
            // sets `loaded` back to true itself.
            tab->loaded = false;
            tab->sleeping = true;
            answer(true);
        });
}

// ---- split view ----

void BrowserTab::pageFocused() {
    if (!store_ || isDisposed) return;
    auto split = store_->activeSplit();
    // Matters only when this tab is one half of the split on screen: focusing the unselected half
    // selects it.
    if (!split || (split->left != id && split->right != id)) return;
    if (!store_->isSelectedTab(*this)) store_->selectTab(*this);
}

// ---- site settings ----

SiteSettings BrowserTab::siteSettingsOf(const std::string& key) const {
    // Needs `store_`; the callers here check it first. The general preferences only fill in for a
    // site without an entry. A site's entry replaces them whole, user agent included, and is not
    // merged field by field.
    const Profile& profile = store_->profile(profileID);
    const BrowserPreferences& preferences = store_->preferences();
    SiteSettings settings;
    settings.userAgent = preferences.userAgentMode.value_or(UserAgentMode::automatic);
    settings.customUserAgent = preferences.customUserAgent;
    if (profile.siteSettings)
        if (auto it = profile.siteSettings->find(key); it != profile.siteSettings->end())
            settings = it->second;
    return settings;
}

std::optional<std::string> BrowserTab::agentOf(const SiteSettings& settings) const {
    // Until `probeDefaultUserAgent` has a plausible answer from the engine, the built-in base is
    // used.
    std::string base = defaultUserAgent.value_or(WebKitAdapter::builtInBaseUserAgent);
    return WebKitAdapter::userAgent(settings.userAgent, base, settings.customUserAgent);
}

void BrowserTab::applySiteSettings(const Url& target) {
    if (!store_ || !existingWebView_) return;
    // An address without an origin key leaves the page's present settings as they are.
    auto key = siteOriginKey(target);
    if (!key) return;
    const SiteSettings settings = siteSettingsOf(*key);
    WebPage& view = *existingWebView_;
    view.setJavaScriptCanOpenWindowsAutomatically(settings.automaticPopups.value_or(false));
    // Zoom is set and announced only when it really differs, so moving between pages of one site
    // does not report a zoom change each time.
    if (const double before = view.pageZoom(); before != settings.zoom) {
        view.setPageZoom(settings.zoom);
        store_->siteZoomApplied(*this, before, settings.zoom);
    }
    auto agent = agentOf(settings);
    if (view.customUserAgent() != agent) view.setCustomUserAgent(agent);
}

std::optional<std::string> BrowserTab::userAgentFor(const Url& target) const {
    if (!store_) return std::nullopt;
    auto key = siteOriginKey(target);
    if (!key) return std::nullopt;
    return agentOf(siteSettingsOf(*key));
}

// ---- what the page asks ----

NavigationContext BrowserTab::navigationContext() const {
    // A snapshot for the decision functions, which see the tab only through this value and so
    // cannot change it.
    NavigationContext context;
    context.ownsPage = existingWebView_ && page == BrowserPage::web;
    context.hasWindow = store_ != nullptr;
    context.linkTabGroups = store_ && store_->preferences().linkTabGroups.value_or(false);
    if (existingWebView_ && !existingWebView_->address().empty())
        context.pageAddress = existingWebView_->address();
    context.restoringOpenerHistory = restoringOpenerHistory;
    context.hasOpenerReturnTrail = openerReturnTrail != nullptr;
    if (pendingLoginUsername) context.pendingLoginOrigin = pendingLoginUsername->origin;
    return context;
}

NavigationPolicy BrowserTab::decideNavigationPolicy(const NavigationAction& action) {
    // The decision is made elsewhere; here it is carried out. Follow-ups run from the queue and
    // look up the tab and its window again, since either may be gone by then.
    NavigationDecision decision = decideNavigation(action, navigationContext());
    switch (decision.followUp) {
        case NavigationDecision::FollowUp::openExternally:
            // A new window's request goes on to `createPage`, which knows its frame and gesture.
            if (action.target == NavigationTarget::newWindow) return NavigationPolicy::allow;
            // After the answer: the page's question is settled before anything else opens.
            queue_.post([handle = weakHandle(), target = decision.target, action] {
                if (auto tab = handle.lock(); tab && tab->store_)
                    tab->store_->openExternally(target, *tab, action);
            });
            break;
        case NavigationDecision::FollowUp::openLink:
            queue_.post(
                [handle = weakHandle(), target = decision.target, disposition = decision.disposition] {
                    if (auto tab = handle.lock(); tab && tab->store_)
                        tab->store_->openLink(target, disposition, tab->profileID, *tab);
                });
            break;
        case NavigationDecision::FollowUp::none:
            break;
    }
    return decision.policy;
}

NavigationPolicy BrowserTab::decideMainFrameNavigation(const NavigationAction& action,
                                                       WebpagePreferences& preferences) {
    MainFrameDecision decision = mirl::decideMainFrameNavigation(action, navigationContext());
    if (decision.opensTab) {
        queue_.post([handle = weakHandle(), target = decision.target] {
            if (auto tab = handle.lock(); tab && tab->store_)
                tab->store_->openLink(target, LinkDisposition::foregroundTab, tab->profileID, *tab);
        });
        return decision.policy;
    }
    // Everything below changes the tab, so a refused navigation must leave here with the address,
    // opener history and pending login untouched.
    if (decision.policy != NavigationPolicy::allow) return decision.policy;

    if (decision.reloadRequested) currentNavigation.reloadRequested = *decision.reloadRequested;
    // Once the navigation leaves the path back to the opened page, the return trail, its item and
    // the boundary make sense only together, so all three go.
    if (decision.leavesOpenerReturnPath) {
        openerReturnTrail.reset();
        openerReturnItem.reset();
        openerBoundaryItem.reset();
        refreshBackForward();
    }
    auto target = Url::parse(decision.target);
    currentNavigation.authenticationURL = target;
    sleepEligibleNavigation = decision.sleepEligible;
    if (decision.clearsPendingLogin) pendingLoginUsername.reset();
    // Must come before `applyContentRules`, which takes the host from the tab's address.
    setURL(target);
    // The document this navigation brings gets the rules of its own host.
    applyContentRules();
    if (target) {
        // Site JavaScript for the document this navigation brings.
        if (auto key = siteOriginKey(*target); key && store_) {
            // The page preferences are changed only for a site that has its own entry; otherwise
            // they stay as they were handed in.
            const Profile& profile = store_->profile(profileID);
            if (profile.siteSettings)
                if (auto it = profile.siteSettings->find(*key); it != profile.siteSettings->end())
                    preferences.allowsContentJavaScript = it->second.javascript;
        }
        applySiteSettings(*target);
    }
    return decision.policy;
}

// ---- navigation progress ----

void BrowserTab::navigationStarted(NavigationHandle navigation) {
    if (!existingWebView_ || page != BrowserPage::web) return;
    // Even a start the tab otherwise ignores leaves the refused pop-up behind.
    if (!isDisposed) clearBlockedPopup();
    // While a requested load is pending, only its own navigation counts. If the tab waits for
    // handle 7, a late start of handle 6 stops here and does not reset the state of 7.
    if (currentNavigation.requestedURL && currentNavigation.handle && navigation != currentNavigation.handle)
        return;
    currentNavigation.reloadRequested = false;
    // The mark survives only if the navigation starting now is that very reload, so a link
    // followed in the meantime does not end as an origin reload.
    if (currentNavigation.originReload != navigation) currentNavigation.originReload.reset();
    currentNavigation.handle = navigation;
    currentNavigation.approvedOpenerRestore.reset();
    currentNavigation.confirmedOpenerCloseID.reset();
    clearHoveredLink();
    mediaSources.reset();
    endPointerCapture(false);
    // Offers made on the page the user leaves end with it.
    if (TabPointerLockHost* host = pointerLockHost()) host->endPointerLockOffer(*this);
    // A search belongs to the page it ran on.
    finder.reset(true);
    finder.setWebView(existingWebView_.get());
    // Scripts, timers, visits and opener trails that remember the old id stop matching from here
    // on.
    currentNavigation.id = Uuid::make();
    currentNavigation.untitledVisit.reset();
    tellHelpers([](TabHelper& helper) { helper.pageChanged(); });
    navigationError = std::nullopt;
    closeReader();
}

void BrowserTab::navigationCommitted(NavigationHandle navigation) {
    if (!existingWebView_ || page != BrowserPage::web) return;
    // The page left may still have reported its media after the navigation started, and a late
    // report of its scripts may still be on its way: neither lists on the new document.
    mediaSources.leaveDocument();
    // A zero handle accepts any navigation, as with one the page began by itself.
    if (currentNavigation.handle && navigation != currentNavigation.handle) return;
    currentNavigation.authenticationURL.reset();
    // With the request settled, the address observer starts following the page again.
    currentNavigation.requestedURL.reset();
    auto address = pageURL();
    if (!address) return;
    setURL(address);
    tellHelpers([&address](TabHelper& helper) { helper.pageShown(*address); });
    updateSavedTab();
}

void BrowserTab::navigationFinished(NavigationHandle navigation) {
    if (!existingWebView_ || page != BrowserPage::web) return;
    if (currentNavigation.handle && navigation != currentNavigation.handle) return;
    currentNavigation.requestedURL.reset();
    setURL(pageURL());
    // A title of nothing but blanks counts as empty, so the tab shows its address instead.
    std::string pageTitle(trimmedWhitespaceAndNewlines(existingWebView_->title()));
    title = pageTitle.empty() ? displayAddress(url.get()) : pageTitle;
    updateSavedTab();
    currentNavigation.untitledVisit.reset();
    // A page back from sleep was recorded when it was first visited, so recording it again would
    // double the entry.
    if (!currentNavigation.restoringFromSleep && store_) {
        auto visit = store_->recordVisit(*this);
        // Remembers a visit stored without a name; the title observer fills it in if the page
        // names itself while the navigation and address are the same.
        if (visit && pageTitle.empty())
            currentNavigation.untitledVisit =
                NavigationRecord::UntitledVisit{currentNavigation.id, url.get(), *visit};
    }
    if (!currentNavigation.restoringFromSleep && !defaultUserAgent && !existingWebView_->customUserAgent())
        probeDefaultUserAgent();
    // Compared before the reset on the next line, which would otherwise make each finish look like
    // an ordinary one.
    bool fromOrigin = currentNavigation.originReload == navigation;
    currentNavigation.originReload.reset();
    tellHelpers([fromOrigin](TabHelper& helper) { helper.pageLoaded(fromOrigin); });
    if (currentNavigation.sleepScrollPosition) {
        // The stored position belongs to the address the tab slept on, so it is used only when the
        // page finished there.
        if (pageURL() == currentNavigation.sleepRestoreURL) {
            auto position = *currentNavigation.sleepScrollPosition;
            currentNavigation.sleepScrollPosition.reset();
            currentNavigation.sleepRestoreURL.reset();
            currentNavigation.restoringFromSleep = false;
            restoreSleepScroll(position, currentNavigation.id);
        }
    } else {
        currentNavigation.restoringFromSleep = false;
    }
}

void BrowserTab::navigationFailed(NavigationHandle navigation, const NavigationError& error) {
    if (!existingWebView_ || page != BrowserPage::web) return;
    if (currentNavigation.handle && navigation != currentNavigation.handle) return;
    currentNavigation.reloadRequested = false;
    currentNavigation.authenticationURL.reset();
    if (error.kind == NavigationError::Kind::interruptedByPolicyChange) {
        // The response became a download or was dropped: the view stays on the page it shows,
        // while the tab took the response's address. The tab goes back to the view's, unless the
        // user has asked for another address since.
        if (currentNavigation.requestedURL == url.get()) currentNavigation.requestedURL.reset();
        const bool showsPage = existingWebView_->backForwardList().current != nullptr;
        if (auto address = pageURL(); address && showsPage && !currentNavigation.requestedURL) {
            setURL(address);
            updateSavedTab();
        } else if (!showsPage && !currentNavigation.requestedURL) {
            // A tab that has shown nothing only downloaded: it goes back to its start page, so it
            // neither stays named after the download nor asks for it again at the next launch.
            setURL(std::nullopt);
            title = SavedTab{}.title;
            loading = false;
            updateSavedTab();
        }
    }
    // The interrupted case above has already put the address right. An error on the ignorable list
    // shows no message and leaves the loading state alone.
    if (isIgnorableNavigationError(error)) return;
    loading = false;
    navigationError = error.message;
}

// The address and the page are kept. Because an error is now set, the next `reload` goes through a
// full `load` and not the engine's own reload.
void BrowserTab::webProcessTerminated() {
    if (!existingWebView_ || page != BrowserPage::web) return;
    loading = false;
    navigationError = std::string(webProcessTerminatedMessage);
}

void BrowserTab::probeDefaultUserAgent() {
    std::weak_ptr<WebPage> view = existingWebView_;
    // The browser's own world: a page can't answer for the engine there.
    existingWebView_->evaluateScript(
        pageScript("user-agent.js"), ScriptWorld::client,
        [handle = weakHandle(), view](const ScriptResult& result) {
            auto tab = handle.lock();
            if (!tab || !tab->existingWebView_ || view.lock() != tab->existingWebView_) return;
            // An implausible or missing answer leaves this empty, so `agentOf` keeps to the
            // built-in base and a later finished navigation may ask again.
            tab->defaultUserAgent.reset();
            if (result.value && result.value->isString() &&
                WebKitAdapter::isPlausibleEngineUserAgent(result.value->asString()))
                tab->defaultUserAgent = result.value->asString();
        });
}

void BrowserTab::restoreSleepScroll(ScrollPosition position, Uuid navigation) {
    std::weak_ptr<WebPage> view = existingWebView_;
    queue_.postAfter(sleepScrollDelay, [handle = weakHandle(), view, position, navigation] {
        auto tab = handle.lock();
        auto page = view.lock();
        // If the page was replaced or a new navigation began during the delay, the position
        // belongs to a document no longer shown and is dropped.
        if (!tab || !page || page != tab->existingWebView_ || tab->currentNavigation.id != navigation) return;
        page->callAsyncScript(pageScript("scroll-to.js"),
                              JsonValue::object({{"x", position.x}, {"y", position.y}}), ScriptWorld::client,
                              nullptr);
    });
}

// ---- back, forward and the opener ----

std::vector<HistoryItemRef> BrowserTab::historyItems(bool backward) {
    if (isDisposed || page != BrowserPage::web || !url.get() || !existingWebView_) return {};
    return historyDestinations(backward, existingWebView_->backForwardList(), openerTrail.get(),
                               openerBoundaryItem, openerReturnItem);
}

// Handles three kinds of item: the page this tab left for its opener's history, an entry of that
// opener history, and an ordinary entry of the page's own list. None is returned when no
// navigation starts here, which includes the case where the tab closes instead.
std::optional<NavigationHandle> BrowserTab::goToHistoryItem(const HistoryItemRef& item) {
    if (isDisposed || closeRequested || page != BrowserPage::web || !url.get() || !store_ ||
        !store_->contains(*this) || !existingWebView_)
        return std::nullopt;
    WebPage& view = *existingWebView_;
    if (item && item == openerReturnItem && openerReturnTrail) {
        // This copy keeps the trail alive while `openerReturnTrail` moves on to the next one; its
        // state is still needed for the restore at the end.
        auto returning = openerReturnTrail;
        // Before the restore replaces the list, the history now on the page is captured as the
        // opener trail, so the user can go back into it again.
        openerTrail = OpenerNavigationTrail::capture(view.sessionState(), view.backForwardList(), openerTrail,
                                                     nullptr, nullptr, std::nullopt);
        openerReturnTrail = returning->returning;
        openerReturnItem = returning->returning ? returning->returning->entries.front() : nullptr;
        openerBoundaryItem.reset();
        return restoreHistory(*returning->state, view, 0, returning->returnBoundaryOffset.value_or(0));
    }
    if (openerTrail) {
        if (auto location = openerTrail->locate(item)) {
            // Find the shared trail object that the chain holds at that place.
            OpenerTrailRef found = openerTrail;
            while (found && found.get() != location->trail) found = found->previous;
            // If the opener still stands exactly as it was left, its latest page is already there:
            // closing this tab brings the user back without loading anything. Otherwise the
            // opener's history is restored inside this tab.
            if (location->index == 0 && found && returnTarget(*found, *this)) {
                pendingOpenerReturn = found;
                store_->requestCloseTab(*this);
                return std::nullopt;
            }
            return restoreOpenerHistory(found, location->index);
        }
    }
    auto list = view.backForwardList();
    // Only an item still in the back or forward list is passed on. The current entry, or one from
    // a list since replaced, gives none.
    bool inList = std::find(list.back.begin(), list.back.end(), item) != list.back.end() ||
                  std::find(list.forward.begin(), list.forward.end(), item) != list.forward.end();
    if (!inList) return std::nullopt;
    return view.goToHistoryItem(item);
}

// Replaces this tab's list with the opener's and keeps the present one as the way forward. The
// caller passes its own reference to the trail: `openerTrail` is reassigned before `trail` is read
// for the last time, so passing that member itself would restore the wrong state.
std::optional<NavigationHandle> BrowserTab::restoreOpenerHistory(const OpenerTrailRef& trail,
                                                                 std::size_t index) {
    if (isDisposed || !existingWebView_ || !trail) return std::nullopt;
    WebPage& view = *existingWebView_;
    auto list = view.backForwardList();
    openerReturnTrail = OpenerNavigationTrail::capture(view.sessionState(), list, nullptr, openerReturnTrail,
                                                       openerBoundaryItem, std::nullopt);
    openerReturnItem = list.current;
    openerTrail = trail->previous;
    return restoreHistory(*trail->state, view, index, 0);
}

std::optional<NavigationHandle> BrowserTab::restoreHistory(const SessionState& state, WebPage& view,
                                                           std::size_t index, int boundaryOffset) {
    // Raised before the list is replaced, because `navigationContext` reports it to the decision
    // functions while the restore is under way. It is lowered from the queue once the current call
    // is over.
    restoringOpenerHistory = true;
    view.setSessionState(state);
    auto list = view.backForwardList();
    auto entries = trailEntries(list);
    if (openerReturnTrail) openerBoundaryItem = boundaryItemAt(list, boundaryOffset);
    // With three entries, index 3 is already past the end. The list has been replaced by then, so
    // the flag is lowered here and Back and Forward are worked out again.
    if (index >= entries.size()) {
        restoringOpenerHistory = false;
        refreshBackForward();
        return std::nullopt;
    }
    // The current entry of the restored list is not loaded yet: going to it loads it.
    auto navigation = view.goToHistoryItem(entries[index]);
    if (navigation) currentNavigation.handle = *navigation;
    queue_.post([handle = weakHandle()] {
        if (auto tab = handle.lock()) {
            tab->restoringOpenerHistory = false;
            tab->refreshBackForward();
        }
    });
    return navigation;
}

// Gives a newly opened tab the opener's history to go back into. It is refused across profiles and
// when the opener has no page. The navigation id and page revision stored here let `returnTarget`
// tell later whether the opener has moved.
void BrowserTab::adoptOpenerTrail(BrowserTab& opener) {
    if (opener.profileID != profileID || !opener.existingWebView_) return;
    WebPage& view = *opener.existingWebView_;
    openerTrail = OpenerNavigationTrail::capture(
        view.sessionState(), view.backForwardList(), opener.openerTrail, nullptr, nullptr,
        OpenerNavigationTrail::Source{opener.weakHandle(), opener.existingWebView_,
                                      opener.currentNavigation.id, opener.pageRevision});
    refreshBackForward();
}

void BrowserTab::approveOpenerRestore(const std::optional<Uuid>& navigation) {
    if (!navigation || *navigation != currentNavigation.id) return;
    // The expiry also serves as the approval's identity. One given at 0 s ends at 2 s; if another
    // comes at 1 s for the same navigation, it ends at 3 s, and the timer firing at 2 s finds a
    // different expiry and leaves it in place.
    auto expiry =
        clock_.monotonic() + std::chrono::duration_cast<std::chrono::nanoseconds>(openerRestoreApproval);
    currentNavigation.approvedOpenerRestore = std::make_pair(*navigation, expiry);
    queue_.postAfter(openerRestoreApproval, [handle = weakHandle(), expiry] {
        auto tab = handle.lock();
        if (tab && tab->currentNavigation.approvedOpenerRestore &&
            tab->currentNavigation.approvedOpenerRestore->second == expiry)
            tab->currentNavigation.approvedOpenerRestore.reset();
    });
}

// Finds the opener tab that can take over when `closing` goes, or null if anything about it
// changed: its navigation, address, page or history list, or its place in the selected profile of
// a window of the same application. The pointer does not keep the tab alive.
BrowserTab* BrowserTab::returnTarget(const OpenerNavigationTrail& trail, const BrowserTab& closing) {
    if (!trail.source) return nullptr;
    auto source = trail.source->tab.lock();
    if (!source || source.get() == &closing) return nullptr;
    if (source->isDisposed || source->closeRequested) return nullptr;
    if (source->profileID != closing.profileID || source->page != BrowserPage::web) return nullptr;
    if (source->currentNavigation.id != trail.source->navigationID ||
        source->pageRevision != trail.source->pageRevision)
        return nullptr;
    TabHost* sourceWindow = source->store_;
    if (!sourceWindow || !closing.store_ || sourceWindow->application() != closing.store_->application())
        return nullptr;
    if (!sourceWindow->contains(*source) || sourceWindow->selectedProfileID() != source->profileID)
        return nullptr;
    auto view = trail.source->view.lock();
    // It must be the same page object as when the trail was made: an opener that slept and woke
    // has a new one and no longer qualifies.
    if (!view || view != source->existingWebView_ || view->isLoading()) return nullptr;
    // The trail keeps the address as the engine wrote it; the tab holds it as the browser reads it.
    if (!source->url.get() || source->url.get() != Url::parse(trail.sourceURL) ||
        view->address() != trail.sourceURL)
        return nullptr;
    if (!trail.matchesList(view->backForwardList())) return nullptr;
    return source.get();
}

}  // namespace mirl
