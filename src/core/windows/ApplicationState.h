#pragma once

#include <sigc++/signal.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/ai/ChatProviders.h"
#include "core/base/AppPaths.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/model/Profile.h"

namespace mirl {

class WebNotifications;
class BackgroundQueue;
class ContentRuleList;
class BrowserWindowState;
class ChatSession;
class Clock;
class Desktop;
class DownloadManager;
class DownloadRequests;
class ExternalApplications;
struct ExternalAppLinkAlert;
class FaviconProvider;
class PageSheetPresenter;
class Keychain;
class LocationSource;
class LoginKeyring;
class MainQueue;
class OwnerAuthentication;
class ChatArchive;
class SideChatAccess;
class SideChatState;
class PasswordVault;
class ProfileRuntime;
class TabPreviewCache;
class TopLevelDomains;
class UserDefaults;
class WebPageFactory;
class WebsiteDataStores;
class WindowCoordinator;
class WonderbarChoices;
struct PopularSite;
struct BrowserPreferences;

// The platform services the model runs on; tests hand in fakes.
struct BrowserEnvironment {
    MainQueue& mainQueue;
    Clock& clock;
    BackgroundQueue& background;
    Keychain& keychain;
    // The saved logins of every profile.
    LoginKeyring& logins;
    // Asks whether the person at the computer is its owner, before saved passwords are shown,
    // saved or filled.
    OwnerAuthentication& owner;
    UserDefaults& defaults;
    WebsiteDataStores& dataStores;
    // Makes the pages of the tabs.
    WebPageFactory& pageFactory;
    // The known top-level domains, which the start-up keeps fresh.
    TopLevelDomains& topLevelDomains;
    // What the desktop tells the windows: focus, sleep, reduced motion.
    Desktop& desktop;
    AppPaths paths;
    // Where the computer is, for the weather; none: no location service.
    LocationSource* location = nullptr;
};

// The application as its windows see it: the profiles and their runtimes, the preferences, the
// other windows and the session save. The application implements it; windows never reach the
// services that the application composes around this state.
class ApplicationState {
public:
    virtual ~ApplicationState() = default;

    // Fires before any published property of the application changes, and when one of its
    // services announces a change.
    sigc::signal<void()> objectWillChange;
    // Shows what pages ask of the user as sheets of their windows; none without windows on
    // screen (pages then get the dismissed answer).
    PageSheetPresenter* pageSheets = nullptr;
    // The desktop's applications for links in schemes the browser does not show; none: such
    // links open nothing.
    ExternalApplications* externalApplications = nullptr;
    // Asks on a window whether to open a link in another application; `answer` gets whether
    // to open and whether to remember it. None: the question is never asked and nothing opens.
    std::function<void(BrowserWindowState& window, const ExternalAppLinkAlert& alert,
                       std::function<bool()> stillCurrent,
                       std::function<void(bool open, bool remember)> answer)>
        presentExternalAppLinkAlert;

    Published<std::vector<Profile>> profiles{objectWillChange, {}};
    Published<bool> onboardingVisible{objectWillChange, false};
    Published<std::vector<std::shared_ptr<BrowserWindowState>>> windows{objectWillChange, {}};
    // Profiles with a browsing-data operation running (an import, a clearing); deleting them,
    // destructive library actions and quitting wait.
    Published<std::set<Uuid>> busyProfileIDs{objectWillChange, {}};
    // An import is being applied: a second one is refused until it ends.
    bool profileImportInProgress = false;

    // Held weakly: the coordinator registers itself and clears the pointer when it goes.
    WindowCoordinator* coordinator = nullptr;
    // Puts plain text on the clipboard; set by the interface layer, none in a headless model.
    std::function<void(const std::string& text)> copyText;

    // The stored record of a profile; none for an unknown id.
    const Profile* profile(const Uuid& profileID) const;

    virtual const BrowserEnvironment& environment() const = 0;
    virtual const BrowserPreferences& preferences() const = 0;
    virtual void setPreferences(BrowserPreferences preferences) = 0;
    // Fires once a new preferences record is stored.
    virtual sigc::signal<void()>& preferencesChanged() = 0;
    virtual const Uuid& browsingSessionID() const = 0;

    // The profile's runtime, made on first use; none for an id that names no profile.
    virtual ProfileRuntime* runtime(const Uuid& profileID) = 0;
    // The runtimes made so far; reading never makes one.
    virtual const std::map<Uuid, std::unique_ptr<ProfileRuntime>>& runtimes() const = 0;

    // Applies `change` to the stored profile, keeps at most 15 grid pins, empties the tab layout
    // (it lives in the windows) and schedules a save. An unknown id does nothing.
    virtual void updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) = 0;
    // Coalesces changes, then writes the session off the main thread.
    virtual void scheduleSave() = 0;
    // The pages on screen may have changed (a selection, a split, a window shown or closed, a
    // page made): their activity settings follow.
    virtual void pagesOnScreenChanged() {}
    // A tab made its page: as above, with whatever the pass needs made first.
    virtual void webViewMade() { pagesOnScreenChanged(); }
    // Hands the session and the download records to their writers now, ahead of any later
    // save; the writes run off the main thread and the quit waits for them. A model without
    // files schedules.
    virtual void saveAllInBackground() { scheduleSave(); }
    // Writes the session at once and throws when it couldn't; a model without files schedules.
    virtual void saveSessionNow() { scheduleSave(); }
    // Turns the AI features on or off, with what depends on them; saves.
    virtual void setAIFeaturesEnabled(bool on) = 0;
    // The site icons that tabs show; none where there is no icon service.
    virtual FaviconProvider* siteIcons() { return nullptr; }
    // The AI providers and web tools chats answer with; none can answer by default.
    virtual ChatProviders chatProviders() { return {}; }
    // Gives a tab's chat the ChatGPT connections' choices; what it returns lives as long as the chat.
    virtual std::shared_ptr<void> prepareChat(ChatSession&) { return nullptr; }
    // The same for a tab's side chat, which also follows its provider's connection.
    virtual std::shared_ptr<void> prepareSideChat(SideChatState&) { return nullptr; }
    // A download of the profile is transferring.
    virtual bool hasRunningDownload(const Uuid&) const { return false; }
    // Who takes the downloads of pages; none leaves them to the engine.
    virtual DownloadRequests* downloadRequests() { return nullptr; }
    // The one download list, which the downloads page and the tray show; none in a model
    // without one.
    virtual DownloadManager* downloadManager() { return nullptr; }
    // The pictures of tabs for the tab switcher; none where there is no cache.
    virtual TabPreviewCache* previewCache() { return nullptr; }
    // The address bar's learned choices, one store for every window.
    virtual WonderbarChoices& wonderbarChoices() = 0;
    // The popular-site catalogue in its order.
    virtual const std::vector<PopularSite>& popularSites() const = 0;
    // Pages' notifications on the desktop; none where there is no such service.
    virtual WebNotifications* webNotifications() { return nullptr; }
    // The saved logins of the profiles; none in a model without them.
    virtual PasswordVault* passwordVault() { return nullptr; }
    // The saved chats of every profile; none in a model without an archive.
    virtual ChatArchive* savedChats() { return nullptr; }
    // Removes a saved chat; every side chat that showed it starts a new chat, so that its next
    // save can't bring the deleted chat back. `done` gets the archive's failure, or none.
    virtual void deleteSavedChat(const Uuid& id, std::function<void(std::exception_ptr)> done);
    // The one lock in front of every side chat.
    virtual SideChatAccess& sideChatAccess() = 0;
    // The content blocker's compiled rule lists; none where there is no blocker.
    virtual std::vector<std::shared_ptr<const ContentRuleList>> contentRuleLists() const { return {}; }
    // The blocker has started but has no lists yet; `next` runs once it has them (or failed).
    virtual bool contentRulesPending() const { return false; }
    virtual void whenContentRulesReady(std::function<void()> next) { next(); }
    // At a start, the profile's extensions that filter requests haven't set up their listeners
    // and rules yet; `next` runs once they have, or once a few seconds have passed.
    virtual bool requestFiltersPending(const Uuid& /*profileID*/) const { return false; }
    virtual void whenRequestFiltersReady(const Uuid& /*profileID*/, std::function<void()> next) { next(); }
};

// Every open page of every profile takes the developer setting at once; switching it off closes
// their inspectors first. Tabs without a page (asleep, never loaded) take it when they make one.
void applyDeveloperExtras(ApplicationState& application, bool enabled);

}  // namespace mirl
