#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/library/BookmarkDraft.h"
#include "core/model/BrowserPage.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/model/SavedWindow.h"
#include "core/omnibar/OmnibarState.h"
#include "core/passwords/PasswordFillState.h"
#include "core/passwords/PasswordOffer.h"
#include "core/sidebar/PinDropPreview.h"
#include "core/sidebar/ProfileSwitchState.h"
#include "core/sidebar/SidebarEntries.h"
#include "core/sidebar/SidebarMediaCollection.h"
#include "core/sidebar/SidebarOrder.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/sidebar/SiteSettingsPanelController.h"
#include "core/sidebar/TabListState.h"
#include "core/tabs/TabHost.h"
#include "core/tabs/TabStrip.h"
#include "core/web/BrowserSplit.h"
#include "core/web/LinkDisposition.h"
#include "core/web/WebPage.h"
#include "core/windows/FindBarState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/TabHoverController.h"
#include "core/windows/WindowChromeState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowLibrary.h"
#include "core/windows/WindowPasswordFill.h"
#include "core/windows/WindowPointerLock.h"
#include "core/windows/WindowSideChat.h"
#include "core/windows/WindowSplit.h"
#include "core/windows/WindowUserAgents.h"

namespace mirl {

struct ImportRequest;
class ApplicationState;
class BrowserTab;
class Url;
class ExtensionWindow;
class PointerLockOffer;
class ProfileRuntime;
class SuggestionEngine;
class SuggestionStore;
class TabSwitcher;

// The observable model of one browser window. Its state lives in area objects that it owns
// (the tab strip, the address bar, the sidebar's presentation, the password offers, the site
// panel) and in the context its views read; the window runs the tab operations across them and
// announces every change as its own. Live tabs are reached by id through the profiles'
// runtimes. Lives on the main thread.
class BrowserWindowState : public WindowContext {
public:
    // A closed tab as menus and suggestions list it.
    struct RecentlyClosedTab {
        Uuid id;
        SavedTab saved;
        bool operator==(const RecentlyClosedTab&) const = default;
    };
    // Builds the state from a saved window or fresh; the shown profile is `profileID`, else the
    // saved window's, else the application's first, and falls back to the first profile when
    // the chosen one does not exist.
    BrowserWindowState(ApplicationState& application, std::optional<SavedWindow> savedWindow,
                       std::optional<Uuid> profileID);
    ~BrowserWindowState();

    BrowserWindowState(const BrowserWindowState&) = delete;
    BrowserWindowState& operator=(const BrowserWindowState&) = delete;

    // A tab of the window is about to close, while its sidebar row still shows.
    sigc::signal<void(BrowserTab&)> tabClosing;

    // ---- areas ----

    TabStrip tabStrip;
    OmnibarState omnibar;
    SidebarPresentation sidebar;
    PasswordFillState passwords;
    WindowPasswordFill passwordFill{*this, passwords, passwordFillHooks()};
    SiteSettingsPanelController sitePanelController{sidebar};
    WindowLibrary library{*this, split, libraryHooks()};
    TabListState tabList;
    FindBarState find;
    WindowSplit split{*this, tabList, sidebar, splitHooks()};
    WindowSideChat sideChat{*this, sidebar, split, sideChatHooks()};
    ProfileSwitchState profileSwitch;
    WindowChromeState chrome;
    WindowPointerLock pointerLock;
    WindowUserAgents userAgents{*this};

    // ---- fields ----

    // Which of the window's tabs have media, for the sidebar's players.
    SidebarMediaCollection sidebarMedia;
    TabHoverController tabHover{*this, omnibar, tabList, tabHoverHooks()};
    mutable bool previewRefreshPending = false;
    // Preview tabs of pins the workspace does not hold, by pin id; previews of pinned-group
    // members, by member id.
    std::map<Uuid, std::shared_ptr<BrowserTab>> pinPreviews;
    mutable std::map<Uuid, std::shared_ptr<BrowserTab>> groupPreviews;
    // The sidebar's cached layout: the tab list fills it, and operations that may change the
    // layout clear it.
    mutable std::optional<SidebarEntryCache> sidebarEntryCache;
    Published<std::optional<BookmarkDraft>> bookmarkDraft{objectWillChange, std::nullopt};
    // Page histories waiting for their tabs: filled when a closed window is reopened, taken
    // when the profile's tabs are made.
    std::map<Uuid, std::shared_ptr<SessionState>> restoredInteractionStates;
    std::optional<std::string> savedFrame;
    bool isPopupWindow = false;
    Published<double> traySwipeDistance{objectWillChange, 0};
    Published<std::optional<std::string>> translationText{objectWillChange, std::nullopt};
    Published<std::optional<std::string>> sourceText{objectWillChange, std::nullopt};
    Published<std::optional<Uuid>> editingProfileID{objectWillChange, std::nullopt};
    std::map<Uuid, std::unique_ptr<ExtensionWindow>> adapters;
    // Profiles whose live tabs this window has made.
    std::set<Uuid> restoredProfiles;
    std::map<Uuid, sigc::connection> tabObservers;

    // The address bar's suggestions, made on first use.
    SuggestionEngine& suggestionEngine();
    SuggestionStore& suggestionStore();
    // A profile's history changed: the address bar's prepared history is stale, and history
    // results on show are found again.
    void historyDidChange(const Uuid& profileID);
    // Made on first use.
    TabSwitcher& tabSwitcher();

    void setNativeWindow(NativeWindow* window);

    // The window state that shows a tab; none once the tab has been detached.
    static BrowserWindowState* owner(const BrowserTab& tab);

    // ---- construction, teardown, live tabs ----

    // Tears the window down when its native window closes: every live and preview tab of the
    // window is disposed and leaves its runtime; the workspaces stay.
    void windowWillClose();
    // The adapter that presents this window to the extensions of a profile.
    ExtensionWindow& extensionWindow(const Uuid& profileID);
    // Switches to a profile of the window; the profile already shown does nothing unless a
    // swipe left the sidebar moved.
    void selectProfile(const Uuid& profileID, bool animated);
    // Makes a live tab for a saved record and registers it in the profile's runtime.
    std::shared_ptr<BrowserTab> makeTab(const SavedTab& saved, const Uuid& profileID,
                                        std::shared_ptr<const WebPageConfiguration> configuration = nullptr);
    // Makes the live tabs of a profile's workspace the first time the window shows it.
    void restoreTab(const std::vector<SavedTab>& saved, const Uuid& profileID,
                    std::shared_ptr<const WebPageConfiguration> configuration = nullptr);
    // Opens the address bar, on `text` when given, else on the selected tab's address.
    void showOmnibar(bool createsTab, std::optional<std::string> text = std::nullopt);

    // ---- profile view and updates ----

    // This window's records of a profile's tabs and its selected tab: empty and none when the
    // window holds no workspace for the profile.
    const std::vector<SavedTab>& savedTabs(const Uuid& profileID) const;
    std::optional<Uuid> savedSelection(const Uuid& profileID) const;
    void updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) override;
    // One change announcement per main-queue turn, whatever the number of changes.
    void scheduleChangeNotification();
    void updateWindowTitle();
    // The record written for this window; none when there is no regular profile.
    std::optional<SavedWindow> savedWindow() const;
    // The selected profile's closed tabs, newest first; none for a private profile.
    std::vector<RecentlyClosedTab> recentlyClosedTabs() const;
    // Every window's context and tab layout: this window's first, then the others in the
    // application's order.
    std::vector<WindowTabStrip> everyWindowsTabs();
    // What the window holds in its other profiles, for the warning before it closes.
    std::map<Uuid, std::vector<SavedTab>> otherProfileTabs() const;
    std::vector<std::shared_ptr<BrowserTab>> unpinnedTabs() const;

    // ---- sidebar and page geometry ----

    // Reveals the hidden sidebar when the pointer (in content coordinates) reaches the left
    // edge; `time` is seconds on the monotonic clock.
    bool revealSidebarOnHover(SidebarPresentation::Point point, double time);

    // ---- selection and opening ----

    // The live tabs of the selected profile in this window, in workspace order.
    std::vector<std::shared_ptr<BrowserTab>> tabs() const;
    std::shared_ptr<BrowserTab> selectedTab() const override;
    void selectTab(BrowserTab& tab);
    // Opens `url` (none: the new-tab page, or a reused blank tab) in a tab of the profile
    // (none: the selected one). Without `loadsNow` the new tab holds its address, as a restored
    // tab does, until it is shown or loaded.
    std::shared_ptr<BrowserTab> openTab();
    std::shared_ptr<BrowserTab> openTab(std::optional<Url> url, std::optional<Uuid> profileID = std::nullopt,
                                        bool showsOmnibar = false,
                                        std::shared_ptr<const WebPageConfiguration> configuration = nullptr,
                                        bool activate = true, bool loadsNow = true);
    void openPage(BrowserPage page);
    // Lets the page confirm before the tab closes.
    void requestCloseTab(BrowserTab& tab);

    // ---- showing and forgetting profiles ----

    // Applies an import to the application's profiles, the tabs opening in this window
    // (WindowImportTarget); `done` gets the filled profiles' ids or the failure.
    void importPreviews(const ImportRequest& request, std::function<void(std::vector<Uuid>, std::exception_ptr)> done);
    void restoreProfileTabs(const Uuid& profileID,
                            std::shared_ptr<const WebPageConfiguration> configuration = nullptr);
    void forgetProfile(const Uuid& profileID);

    // ---- closing and reopening ----

    void closeTab(BrowserTab& tab);
    void reopenLastClosedTab();
    bool reopenClosedTab(const Uuid& tabID);

    // ---- address bar ----

    void dismissOmnibar();
    void focusPage();
    std::optional<Url> url(std::string_view input, const std::optional<Url>& currentURL) const;
    std::optional<Url> searchURL(std::string_view query) const;
    void openAddress(const std::string& text, bool newTab);
    void showPage(BrowserPage page, bool newTab);
    void openAlternateSearch(const std::string& query);

    // ---- tab records, pinning and order ----

    void updateSavedTab(BrowserTab& tab) override;
    // Adds a visit of the tab's page to its profile's history, when the rules allow it, and
    // schedules a save; the visit's id, or none (and nothing saved) when none was added.
    std::optional<Uuid> recordVisit(BrowserTab& tab);
    // Gives the tab's title to the visit it recorded, when the history still holds it.
    void retitleVisit(BrowserTab& tab, const Uuid& visitID);
    void togglePinned(BrowserTab& tab);
    void moveTab(const Uuid& movedID, const Uuid& targetID, bool after);
    void selectAdjacentTab(int offset);

    // ---- pins ----

    std::shared_ptr<BrowserTab> workspaceTab(BrowserTab& tab);
    // A new tab of this window's workspace for the profile's pin, at the pin's page; none when
    // the profile has no such pin.
    std::shared_ptr<BrowserTab> materialisePin(const Uuid& profileID, const Uuid& shortcutID);
    void registerPinShortcut(BrowserTab& tab);
    void syncPinShortcut(BrowserTab& tab);
    void unpinTab(BrowserTab& tab);
    // Brings the pin and group-member previews in line with their saved entries on a later
    // main-queue turn; one refresh however often it is asked for meanwhile.
    void schedulePreviewRefresh() const;
    void refreshPreviews();

    // ---- links ----

    std::shared_ptr<BrowserTab> openLink(const Url& url, LinkDisposition disposition, const Uuid& profileID,
                                         BrowserTab* opener);
    void attachToOpener(BrowserTab& tab, BrowserTab& opener);

    // ---- tab groups ----

    // The groups shown for the selected profile: its pinned groups, then this window's own.
    std::vector<TabGroup> currentGroups() const;
    // A new, empty window group at the end of the sidebar order, holding `tab` when given.
    Uuid createGroup(BrowserTab* tab = nullptr);
    void updateGroup(const Uuid& groupID, std::optional<Uuid> profileID,
                     const std::function<void(TabGroup&)>& change);
    void expandGroup(const Uuid& groupID, std::optional<Uuid> profileID);
    void moveTab(BrowserTab& tab, std::optional<Uuid> groupID);
    void syncGroupMember(BrowserTab& tab);
    void detachFromPinnedGroup(BrowserTab& tab);
    std::shared_ptr<BrowserTab> liveTab(BrowserTab& tab);
    // The tabs a group lists: its window tabs, or one live copy or preview per saved member.
    std::vector<std::shared_ptr<BrowserTab>> groupPages(const TabGroup& group,
                                                        const std::vector<std::shared_ptr<BrowserTab>>& memberTabs) const;
    std::vector<std::shared_ptr<BrowserTab>> groupPages(const TabGroup& group) const;
    // The tabs an action on `tab` applies to: the multi-selection when `tab` is part of it (or
    // none is given), else `tab` alone.
    std::vector<std::shared_ptr<BrowserTab>> selectedSidebarTabs(BrowserTab* tab) const;
    // A new group of the tabs the action applies to, with its name field open.
    void groupSelectedTabs(BrowserTab* tab);
    // Moves the tabs the action applies to into a group, or out of every group.
    void moveSelectedTabs(BrowserTab& tab, std::optional<Uuid> groupID);
    void beginRenamingGroup(const Uuid& groupID);
    // An empty name gives "untitled group".
    void renameGroup(const Uuid& groupID, const std::string& name);
    void toggleGroupCollapsed(const Uuid& groupID);
    // Unpins a pinned tab, or takes a member out of its pinned group.
    void unpin(BrowserTab& tab);
    // The ids the sidebar order places: window groups and ungrouped, unpinned tabs as shown.
    std::vector<Uuid> orderableIDs() const;
    // A dragged group dropped beside another row; a tab dropped onto a group (beside `anchor`
    // when it is one of the group's rows) or between rows outside every group.
    void dropFolder(const Uuid& groupID, const TabDropPosition& position);
    void dropTab(BrowserTab& tab, const Uuid& groupID, BrowserTab* anchor, bool after);
    void dropTab(BrowserTab& tab, const TabDropPosition& position);
    // Pins a window group to the profile, or makes a pinned group a window group again.
    void toggleGroupPinned(const Uuid& groupID);
    // Dissolves a group, keeping its tabs open.
    void ungroup(const Uuid& groupID);

    // ---- sidebar tab list and pins ----

    // The rows of the tab list for the selected profile, with their geometry.
    SidebarLayout sidebarLayout() const;
    // False only for the right tab of the window's split, which has no row of its own.
    bool isSidebarEntryShown(const SidebarEntry& entry) const;
    // The tabs behind the rows of the tab list, in sidebar order.
    std::vector<std::shared_ptr<BrowserTab>> flattenedTabs() const;
    // The live pinned tabs of the selected profile in pin order; those of the grid; of the row.
    std::vector<std::shared_ptr<BrowserTab>> pinnedTabs() const;
    std::vector<std::shared_ptr<BrowserTab>> gridPinnedTabs() const;
    std::vector<std::shared_ptr<BrowserTab>> rowPinnedTabs() const;
    // The grid pin that a drop at the current pin drop preview replaces.
    std::shared_ptr<BrowserTab> pinReplacementTarget() const;
    // Pins a tab of this window into the pinned row or the grid; a full grid refuses with the
    // window's error and changes nothing.
    bool pinTab(BrowserTab& tab, bool inRow);
    void movePin(BrowserTab& pin, BrowserTab& other, bool after);
    // Puts `tab` in the grid place of the pin `replaced` as one step: checked first, so a
    // replacement that can't succeed leaves the old pin in place.
    bool replacePin(BrowserTab& tab, BrowserTab& replaced);
    // Places a tab before or after a sidebar entry (a tab, a group or the new-tab row) outside
    // every group, unpinning or ungrouping it.
    void dropTab(BrowserTab& tab, const Uuid& target, bool after);
    // The click selection of sidebar tabs: `extend` selects from the anchor, `toggle` adds or
    // removes one tab, a plain click selects the tab alone.
    void selectSidebarTab(BrowserTab& tab, bool extend, bool toggle);

    // ---- tab actions ----

    // The content blocker is switched off or back on for the selected page's host.
    void toggleSiteBlockerAllowance();
    // Appends a profile (at most 8) and shows it; the name keeps its first 40
    // characters as given, the emoji its first 4.
    void createProfile(const std::string& name, const std::string& emoji, bool privateMode);
    // Shows the profile `offset` places away in the profile list; nothing past either end.
    void switchProfile(int offset, bool animated);
    // The selected page's zoom, kept per site; clamped to 0.5...3.
    void setZoom(double factor);
    void resetZoom();
    void copyAddress();
    void copyLink(const BrowserTab& tab);
    // Mutes every source of the tab when one plays unmuted, else unmutes them all.
    void toggleMute(BrowserTab& tab);

    // ---- pinned page ----

    bool hasLeftPinnedPage(const BrowserTab& tab) const;
    // Selects the pin (or pinned-group member) and loads its pinned page.
    void openPinnedTab(BrowserTab& tab);
    // Makes the http(s) page the pin shows now its pinned page.
    void pinCurrentPage(BrowserTab& tab);
    // Turns a pinned tab that left its page (any pinned tab with `force`) into an ordinary
    // tab; the pin stays. None when the tab can't be popped out.
    std::shared_ptr<BrowserTab> popOutPinnedTab(BrowserTab& tab, bool force);

    // ---- moving and copying tabs ----

    // Makes a selected live tab of the profile (none: the selected one) from a copy of a record,
    // with the page history `history` when given.
    std::shared_ptr<BrowserTab> openSavedTab(SavedTab saved, std::optional<Uuid> profileID = std::nullopt,
                                             std::shared_ptr<SessionState> history = nullptr);
    void duplicateTab(BrowserTab& tab);
    // A private tab never moves into a regular profile.
    void moveTabToProfile(BrowserTab& tab, const Uuid& profileID);
    void openInNewWindow(BrowserTab& tab);

    // ---- sidebar selection actions ----

    // The tabs an action on `tab` applies to: the sidebar selection when it holds the tab, the
    // tab alone when not, nothing for a tab of another window or profile.
    std::vector<std::shared_ptr<BrowserTab>> selectedSidebarTabs(const BrowserTab& tab) const;
    // Pinned, or a member of one of its profile's pinned groups.
    bool isPinnedLike(const BrowserTab& tab) const;
    void togglePinnedSelection(BrowserTab& tab);
    void closeSelectedTabs(BrowserTab& tab);
    // Closes the unpinned tabs of the tab list but the kept ones.
    void closeOtherTabs(const std::vector<std::shared_ptr<BrowserTab>>& keeping);
    // Shows the icon editor on the tab's row.
    void beginIconEdit(BrowserTab& tab);

private:
    class Host;

    TabHoverController::Hooks tabHoverHooks();
    WindowSideChat::Hooks sideChatHooks();
    WindowSplit::Hooks splitHooks();
    WindowLibrary::Hooks libraryHooks();
    WindowPasswordFill::Hooks passwordFillHooks();

    void selectedProfileDidChange();
    void switchProfile(const Uuid& profileID, bool animated);
    std::shared_ptr<BrowserTab> liveTab(const Uuid& profileID, const Uuid& tabID) const;
    bool workspaceHolds(const Uuid& profileID, const Uuid& tabID) const;
    void restoreClosedTab(ClosedTab closed);
    void replaceWithPage(BrowserPage page, bool newTab);
    void disposeTab(BrowserTab& tab, ProfileRuntime& runtime);
    SidebarEntryCache::Key sidebarEntryKey() const;
    // What the window's tabs see of it.
    TabHost& tabHost() const;
    bool qualifiesForSelection(const BrowserTab& tab) const;
    // The window's own tab for a pin or group member shown from elsewhere.
    std::shared_ptr<BrowserTab> ownTab(BrowserTab& tab);

    std::unique_ptr<Host> host_;
    std::unique_ptr<TabSwitcher> tabSwitcher_;
    std::unique_ptr<SuggestionStore> suggestionStore_;
    std::unique_ptr<SuggestionEngine> suggestionEngine_;
    std::vector<std::weak_ptr<BrowserTab>> madeTabs_;
    bool notificationPending_ = false;
    std::vector<sigc::connection> cancellables_;
    Lifetime<BrowserWindowState> lifetime_{this};
};

// The window title for a tab title: the trimmed title and " — mirl", or "mirl" alone.
std::string windowTitle(const std::string& tabTitle);

// The address new tabs open: `customNewTabURL` trimmed, when it is an http or https address
// (scheme as written) with a host and no user part; none shows the start page.
std::optional<Url> newTabAddress(const std::optional<std::string>& customNewTabURL);

}  // namespace mirl
