/*
 * Joins the application's shared profile records with the tabs, groups and selection that one
 * window keeps per profile in `workspaces`. Reads go through profile(), which lays the window's
 * workspace over a copy of the record; updateProfile() runs a change on such a copy and then
 * writes the result back. Application changes and profile updates both lead to
 * scheduleChangeNotification(), whose queued task refreshes the title and emits objectWillChange.
 * The application must have at least one profile and outlive this object, which holds it by
 * reference.
 */
#include "core/model/BrowserWindowState.h"

#include "core/app/MainQueue.h"
#include "core/model/BrowserApplication.h"
#include "core/windows/NativeWindow.h"

namespace mirl {

namespace {

// UTF-8 bytes above 127 match none of these, so trimming cannot cut into a multi-byte character.
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// What a saved tab shows as its title: the pin's title, else the user's title, else the page's.
std::string displayTitle(const SavedTab& tab) {
    if (tab.pinned && tab.pinnedTitle) return *tab.pinnedTitle;
    // Presence decides, not content: a custom title that is set but empty still hides the page's
    // title, and the window then reads "mirl".
    if (tab.customTitle) return *tab.customTitle;
    return tab.title;
}

}  // namespace

std::string windowTitle(const std::string& tabTitle) {
    auto text = trimmed(tabTitle);
    return text.empty() ? "mirl" : text + " \u2014 mirl";
}

BrowserWindowState::BrowserWindowState(BrowserApplication& application, std::optional<SavedWindow> savedWindow,
                                       std::optional<Uuid> profileID)
    : id(savedWindow ? savedWindow->id : Uuid::make()), application(application) {
    if (savedWindow) {
        workspaces = savedWindow->workspaces;
        savedFrame = savedWindow->frame;
    }
    const auto& all = application.profiles.get();
    // front() needs a non-empty profile list; the same holds for the fallback two lines below.
    Uuid chosen = profileID ? *profileID : savedWindow ? savedWindow->selectedProfile : all.front().id;
    selectedProfileID = chosen;
    if (!application.profile(chosen)) selectedProfileID = all.front().id;
    sidebarVisible = savedWindow ? savedWindow->sidebarVisible : true;
    sidebarPresented = sidebarVisible.get();

    // Connected after the initial values are set, so building the state triggers neither handler.
    selectedProfileID.changed().connect([this] { updateWindowTitle(); });
    connections_.push_back(application.objectWillChange.connect([this] { scheduleChangeNotification(); }));
}

// The application's signal and the main queue can both outlive this object. Disconnecting stops
// the handler that captured `this`, and a task still queued finds its weak reference expired or
// the pointer null and does nothing.
BrowserWindowState::~BrowserWindowState() {
    *alive_ = nullptr;
    for (auto& connection : connections_) connection.disconnect();
}

void BrowserWindowState::setNativeWindow(NativeWindow* window) {
    nativeWindow_ = window;
    updateWindowTitle();
}

Profile BrowserWindowState::profile(const Uuid& profileID) const {
    const Profile* stored = application.profile(profileID);
    Profile view = stored ? *stored : application.profiles->front();
    auto it = workspaces.find(profileID);
    // A profile this window has not shown must appear without tabs, not with those that the
    // application's record holds.
    if (it == workspaces.end()) {
        view.tabs.clear();
        view.selectedTab.reset();
    } else {
        view.tabs = it->second.tabs;
        view.selectedTab = it->second.selectedTab;
    }
    return view;
}

std::vector<Profile> BrowserWindowState::profiles() const {
    std::vector<Profile> out;
    for (const auto& p : application.profiles.get()) out.push_back(profile(p.id));
    return out;
}

void BrowserWindowState::updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) {
    // For an unknown id `change` is not run and no workspace is created.
    if (!application.profile(profileID)) return;
    Profile view = profile(profileID);
    change(view);
    // Profile has no place for the sidebar order and groups here, so they are carried over from
    // the old workspace; insert_or_assign replaces the whole entry and would lose them otherwise.
    WindowWorkspace workspace;
    if (auto it = workspaces.find(profileID); it != workspaces.end()) {
        workspace.sidebarOrder = it->second.sidebarOrder;
        workspace.groups = it->second.groups;
    }
    workspace.tabs = view.tabs;
    workspace.selectedTab = view.selectedTab;
    workspaces.insert_or_assign(profileID, std::move(workspace));
    application.updateProfile(profileID, [&](Profile& stored) { stored = view; });
    updateWindowTitle();
    scheduleChangeNotification();
}

void BrowserWindowState::scheduleChangeNotification() {
    // The flag stays set until the queued task runs, so ten changes in one turn post one task. The
    // task clears it before emitting, so a listener that makes another change can queue the next
    // announcement.
    if (notificationPending_) return;
    notificationPending_ = true;
    std::weak_ptr<BrowserWindowState*> weak = alive_;
    application.environment().mainQueue.post([weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->notificationPending_ = false;
        (*self)->updateWindowTitle();
        (*self)->objectWillChange.emit();
    });
}

void BrowserWindowState::updateWindowTitle() {
    if (!nativeWindow_) return;
    std::string tabTitle;
    // With no workspace, no selection, or a selected id that matches no tab, tabTitle stays empty
    // and the title becomes "mirl".
    if (auto it = workspaces.find(selectedProfileID.get()); it != workspaces.end() && it->second.selectedTab) {
        for (const auto& tab : it->second.tabs)
            if (tab.id == *it->second.selectedTab) tabTitle = displayTitle(tab);
    }
    auto title = windowTitle(tabTitle);
    if (nativeWindow_->title() != title) nativeWindow_->setTitle(title);
}

std::optional<SavedWindow> BrowserWindowState::savedWindow() const {
    // Private profiles, and workspaces whose profile the application no longer has, are left out
    // of the record. With a regular profile A and a private P selected, the record names A.
    std::vector<Uuid> kept;
    for (const auto& p : application.profiles.get())
        if (!p.privateMode) kept.push_back(p.id);
    if (kept.empty()) return std::nullopt;
    auto isKept = [&](const Uuid& profileID) { return std::find(kept.begin(), kept.end(), profileID) != kept.end(); };
    SavedWindow saved;
    saved.id = id;
    saved.selectedProfile = isKept(selectedProfileID.get()) ? selectedProfileID.get() : kept.front();
    for (const auto& [profileID, workspace] : workspaces)
        if (isKept(profileID)) saved.workspaces.emplace(profileID, workspace);
    // A state without a native window passes on the frame it was loaded with, so saving does not
    // lose the position.
    saved.frame = nativeWindow_ ? std::optional<std::string>(nativeWindow_->frameText()) : savedFrame;
    saved.sidebarVisible = sidebarVisible.get();
    return saved;
}

void BrowserWindowState::scheduleSave() { application.scheduleSave(); }

ProfileRuntime* BrowserWindowState::currentRuntime() { return application.runtime(selectedProfileID.get()); }

}  // namespace mirl
