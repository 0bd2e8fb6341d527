/*
 * Plays the window around the tabs under test, implementing the host interfaces that a tab and its
 * features call. Answers come from public members that the test fills in, and requests are mostly
 * just recorded in lists and counters. A few calls do real work on that state: visits and
 * notification permissions are written into `profiles`, data stores are created once and kept, and
 * pointer lock offers are finished when they are replaced or ended. Profiles, tab membership and
 * the first selection have to be set by the test, as the host doesn't derive them.
 */
#pragma once

#include <functional>
#include <map>
#include <set>
#include <utility>

#include "core/ai/tab/TabChat.h"
#include "core/ai/tab/TabChatHost.h"
#include "core/base/Clock.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"
#include "core/tabs/TabPointerLockHost.h"
#include "core/tabs/WebNotifications.h"
#include "core/downloads/DownloadRequests.h"
#include "core/downloads/tab/TabDownloads.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/model/VisitRecording.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {
// A declaration is enough here, because the archive is only passed on as a pointer.
class ChatArchive;
}

namespace mirl::test {

// A window for tabs under test: profiles, preferences and a page factory it is given, and a
// record of what the tabs asked of it. Visits follow the window's real rule.
class FakeTabHost final : public TabHost,
                          public TabChatHost,
                          public TabDownloadsHost,
                          public TabFaviconsHost,
                          public TabPasswordsHost,
                          public TabPointerLockHost,
                          public TabNotificationsHost {
public:
    // The parameter `stores` hides the member of the same name, so `dataStores_` is bound to the
    // source of stores and not to the map. All three objects are kept by reference and have to
    // outlive the host.
    FakeTabHost(WebPageFactory& factory, WebsiteDataStores& stores, Clock& clock)
        : factory_(factory), dataStores_(stores), clock_(clock) {}

    Uuid windowID() const override { return id; }
    const void* application() const override { return applicationIdentity; }
    const Profile& profile(const Uuid& profileID) const override {
        // Looks up without inserting, so asking about an unknown profile gives `unknownProfile`
        // and leaves the map unchanged. The methods that write to a profile use the index operator
        // instead and create a missing one.
        auto it = profiles.find(profileID);
        return it != profiles.end() ? it->second : unknownProfile;
    }
    Uuid selectedProfileID() const override { return selectedProfile; }
    const BrowserPreferences& preferences() const override { return prefs; }
    WebPageFactory& pageFactory() override { return factory_; }
    std::shared_ptr<WebsiteDataStore> dataStore(const Uuid& profileID) override {
        // The reference points into the map, so the assignment below also keeps the store: later
        // calls for the profile get the same one, even for a private profile. `privateMode` is
        // therefore read only at the first request, and a store that a test has put in the map
        // beforehand is used as it is.
        auto& store = stores[profileID];
        if (!store)
            store = profile(profileID).privateMode ? dataStores_.nonPersistentStore()
                                                   : dataStores_.persistentStore(profileID);
        return store;
    }
    std::vector<ContentRuleListRef> contentRuleLists() const override { return ruleLists; }
    ChatArchive* savedChats() override { return archive; }
    ChatArchive* archive = nullptr;
    void openAddress(const std::string& text, bool newTab) override { openedAddresses.emplace_back(text, newTab); }
    void showError(const std::string& message) override { errors.push_back(message); }
    void focusPage() override { ++pageFocusRequests; }
    // A disposed tab no longer counts as contained, even while its pointer is still in `members`.
    // The tab is read here, so it has to be alive.
    bool contains(const BrowserTab& tab) const override { return !tab.isDisposed && members.count(&tab); }
    bool isSelectedTab(const BrowserTab& tab) const override { return selected == &tab; }
    bool holdsTabAwake(const BrowserTab& tab) const override { return awake.count(&tab) > 0; }
    // Keeps only the latest state of each tab; an earlier one with the same id is overwritten.
    void updateSavedTab(BrowserTab& tab) override { saved[tab.id] = tab.savedTab(); }
    std::optional<Uuid> recordVisit(BrowserTab& tab) override {
        // Counted before the rule decides, so visits that are turned down are included.
        ++visitRequests;
        auto visit = visitFor(profiles[tab.profileID], tab.title, tab.url.get(), clock_.now(), sessionID);
        if (!visit) return std::nullopt;
        // Copied first, because the visit is moved into the history on the next line.
        Uuid visitID = visit->id;
        addVisit(profiles[tab.profileID], std::move(*visit));
        return visitID;
    }
    void retitleVisit(BrowserTab& tab, const Uuid& visitID) override {
        auto& history = profiles[tab.profileID].history;
        // Walks the whole history by index, since the change goes through editVisit(). An id that
        // isn't found changes nothing.
        for (std::size_t i = 0; i < history.size(); ++i)
            if (history[i].id == visitID) history.editVisit(i).title = tab.title;
    }
    void cancelPasswordFill(const BrowserTab& tab) override { passwordFillCancels.push_back(&tab); }
    TabPointerLockHost* pointerLock() override { return this; }
    TabNotificationsHost* notificationHost() override { return this; }
    void endPointerLockOffer(const BrowserTab& tab) override {
        // Recorded for every call, but only an offer made for this very tab is finished; another
        // tab's offer stays open.
        pointerLockEnds.push_back(&tab);
        // The member is cleared before finish() runs, so code called from there finds no open
        // offer and can't finish it twice. The exchanged pointer keeps the offer alive until the
        // call returns.
        if (pointerLockOffer && pointerLockOffer->tabID == tab.id) std::exchange(pointerLockOffer, nullptr)->finish(false);
    }
    PointerLockContext pointerLockContext(const BrowserTab& tab, const WebPage&) const override {
        PointerLockContext context = pointerWindow;
        // Both sides have to agree: a test can turn `tabSelected` off for the selected tab, but
        // can't turn it on for another one.
        context.tabSelected = context.tabSelected && selected == &tab;
        return context;
    }
    void replacePointerLockOffer(std::shared_ptr<PointerLockOffer> offer) override {
        // The old offer is refused before the new one is stored, so at most one is open and none
        // is dropped without an answer.
        if (auto old = std::exchange(pointerLockOffer, nullptr)) old->finish(false);
        pointerLockOffer = std::move(offer);
    }
    std::optional<ScreenPoint> pointerLocation() const override { return pointer; }
    std::optional<BrowserSplit> activeSplit() const override { return split; }
    void openLink(const std::string& address, LinkDisposition disposition, const Uuid&,
                  BrowserTab&) override {
        // Only the address and the disposition are kept; no tab is opened.
        openedLinks.emplace_back(address, disposition);
    }
    void openExternally(const std::string& address, BrowserTab&, const NavigationAction&) override {
        external.push_back(address);
    }
    FaviconProvider* favicons() override { return iconProvider; }
    // Asking to close and closing go to separate lists, so a test can tell which one happened.
    // Neither takes the tab out of `members` or clears `selected`.
    void requestCloseTab(BrowserTab& tab) override { closeRequests.push_back(&tab); }
    void closeTab(BrowserTab& tab) override { closes.push_back(&tab); }
    PageSheetPresenter* sheetPresenter() override { return sheets; }
    sigc::signal<void()>* windowWillChange() override { return &windowChanges; }
    void selectTab(BrowserTab& tab) override {
        // Sent while `selected` still names the old tab, so listeners can act on the tab that is
        // about to lose the window. Selecting the current tab again also sends it and is recorded
        // again.
        windowChanges.emit();
        selected = &tab;
        selections.push_back(&tab);
    }
    void showPointerNotice(const std::string& text) override { notices.push_back(text); }
    bool isKeyWindow() const override { return keyWindow; }
    WebNotifications* notifications() override { return notificationService; }
    DownloadRequests* downloadRequests() override { return downloads; }
    void attachFeatures(BrowserTab& tab) override {
        // The host passes itself to each feature under a different one of its interfaces.
        TabDownloads::attach(tab, clock_, *this);
        TabPasswords::attach(tab, *this);
        TabFavicons::attach(tab, *this);
        TabChat::attach(tab, *this);
    }
    std::shared_ptr<BrowserTab> openWindowForPage(BrowserTab& opener,
                                                  std::shared_ptr<const WebPageConfiguration> configuration) override {
        // Without a function the answer is null, meaning no window; calling an empty std::function
        // would throw.
        return windowForPage ? windowForPage(opener, std::move(configuration)) : nullptr;
    }
    void storeSiteNotificationPermission(const Uuid& profileID, const std::string& origin, bool allow) override {
        auto& settings = profiles[profileID].siteSettings;
        // The settings are created with the first permission. Indexing by origin then adds or
        // finds the site's entry, and only its notification value changes.
        if (!settings) settings.emplace();
        (*settings)[origin].notifications = allow ? "allow" : "deny";
    }
    void revealTab(BrowserTab& tab) override { revealed.push_back(&tab); }

    Uuid id = Uuid::make();
    // Its own address by default, so two hosts count as different applications unless a test gives
    // them the same pointer.
    const void* applicationIdentity = this;
    FaviconProvider* iconProvider = nullptr;
    DownloadRequests* downloads = nullptr;
    std::function<std::shared_ptr<BrowserTab>(BrowserTab&, std::shared_ptr<const WebPageConfiguration>)>
        windowForPage;
    std::map<Uuid, Profile> profiles;
    // The content blocker's lists, the addresses opened as the address bar opens them (with
    // whether in a new tab), the window's errors and the requests for the page's focus.
    std::vector<ContentRuleListRef> ruleLists;
    std::vector<std::pair<std::string, bool>> openedAddresses;
    std::vector<std::string> errors;
    int pageFocusRequests = 0;
    Profile unknownProfile;
    Uuid selectedProfile;
    BrowserPreferences prefs;
    std::map<Uuid, std::shared_ptr<WebsiteDataStore>> stores;
    // Compared by address; opening, closing or selecting a tab doesn't change this set.
    std::set<const BrowserTab*> members;
    // Tabs the window needs kept awake.
    std::set<const BrowserTab*> awake;
    const BrowserTab* selected = nullptr;
    std::map<Uuid, SavedTab> saved;
    int visitRequests = 0;
    // Passed with every visit this host records, so they all belong to one session.
    Uuid sessionID = Uuid::make();
    std::vector<std::pair<std::string, LinkDisposition>> openedLinks;
    std::vector<std::string> external;
    std::vector<BrowserTab*> closeRequests;
    std::vector<BrowserTab*> closes;
    // Null unless a test sets it, as with the other optional services here, and the getter then
    // hands out null.
    PageSheetPresenter* sheets = nullptr;
    sigc::signal<void()> windowChanges;
    std::vector<std::string> notices;
    // What the tabs ended of the window's offers, in order.
    std::vector<const BrowserTab*> passwordFillCancels;
    std::vector<const BrowserTab*> pointerLockEnds;
    // The window's side of the pointer lock: ready for the selected tab unless a test says not.
    PointerLockContext pointerWindow{true, true, false, false, true, true, false, false, false, true, true};
    std::shared_ptr<PointerLockOffer> pointerLockOffer;
    // Empty means that the pointer's place isn't known.
    std::optional<ScreenPoint> pointer;
    bool keyWindow = true;
    WebNotifications* notificationService = nullptr;
    std::vector<BrowserTab*> revealed;
    std::optional<BrowserSplit> split;
    std::vector<BrowserTab*> selections;

private:
    WebPageFactory& factory_;
    WebsiteDataStores& dataStores_;
    Clock& clock_;
};

}  // namespace mirl::test
