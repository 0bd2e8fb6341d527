// The link and group operations of a window: links opened from pages, and tab groups with their
// pinned members.

#include "core/base/Clock.h"
#include "core/base/Text.h"
#include "core/model/VisitRecording.h"
#include "core/web/PointerLockOffer.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

// ---- links ----

std::shared_ptr<BrowserTab> BrowserWindowState::openLink(const Url& url, LinkDisposition disposition,
                                                         const Uuid& profileID, BrowserTab* opener) {
    if (!application.profile(profileID)) return nullptr;
    auto scheme = asciiLowercased(url.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return nullptr;
    auto keepOpener = opener ? shared(application, *opener) : nullptr;
    if (disposition == LinkDisposition::newWindow && application.coordinator) {
        BrowserWindowState* window = application.coordinator->newWindow(profileID, url, false);
        auto tab = window ? window->selectedTab() : nullptr;
        if (tab && opener) window->attachToOpener(*tab, *opener);
        return tab;
    }
    auto tab = openTab(url, profileID, false, nullptr, disposition != LinkDisposition::backgroundTab);
    if (opener) attachToOpener(*tab, *opener);
    return tab;
}

void BrowserWindowState::attachToOpener(BrowserTab& tab, BrowserTab& opener) {
    if (&tab == &opener || opener.isDisposed.get() || opener.profileID != tab.profileID) return;
    tab.adoptOpenerTrail(opener);
    if (!application.preferences().effectiveLinkTabGroups()) return;
    if (selectedProfileID.get() != tab.profileID) return;
    // A link opened into a new window never joins a group.
    if (owner(opener) != this) return;
    Uuid group = opener.groupID ? *opener.groupID : createGroup(&opener);
    if (!opener.groupID) opener.groupID = group;
    const auto& openerURL = opener.url.get();
    updateGroup(group, selectedProfileID.get(), [&](TabGroup& g) {
        if (g.name != untitledGroupName) return;
        g.name = openerURL && openerURL->host() ? *openerURL->host() : "browsing trail";
    });
    tab.groupID = group;
    updateSavedTab(tab);
    scheduleSave();
}

// ---- tab groups ----

std::vector<TabGroup> BrowserWindowState::currentGroups() const {
    std::vector<TabGroup> out =
        profileRecord(selectedProfileID.get()).pinnedGroups.value_or(std::vector<TabGroup>{});
    std::set<Uuid> pinned;
    for (const auto& group : out) pinned.insert(group.id);
    if (auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
        workspace != tabStrip.workspaces.end() && workspace->second.groups)
        for (const auto& group : *workspace->second.groups)
            if (!pinned.count(group.id)) out.push_back(group);
    return out;
}

Uuid BrowserWindowState::createGroup(BrowserTab* tab) {
    TabGroup group;
    auto workspace = tabStrip.workspaces.find(selectedProfileID.get());
    if (workspace == tabStrip.workspaces.end()) return group.id;
    std::optional<Uuid> hidden;
    if (split.browserSplit.get()) hidden = split.browserSplit.get()->right;
    auto orderable =
        sidebarTopLevelOrder(workspace->second.tabs, currentGroups(), workspace->second.sidebarOrder, hidden);
    if (!workspace->second.groups) workspace->second.groups.emplace();
    workspace->second.groups->push_back(group);
    if (!workspace->second.sidebarOrder) workspace->second.sidebarOrder = orderable;
    workspace->second.sidebarOrder->push_back(group.id);
    sidebarEntryCache.reset();
    if (tab) moveTab(*tab, group.id);
    tabStrip.arrangementChanged.emit(selectedProfileID.get());
    objectWillChange.emit();
    scheduleSave();
    return group.id;
}

void BrowserWindowState::updateGroup(const Uuid& groupID, std::optional<Uuid> profileID,
                                     const std::function<void(TabGroup&)>& change) {
    const Uuid target = profileID.value_or(selectedProfileID.get());
    auto pinned = profileRecord(target).pinnedGroups.value_or(std::vector<TabGroup>{});
    for (const auto& group : pinned) {
        if (group.id != groupID) continue;
        TabGroup changed = group;
        change(changed);
        if (changed == group) return;
        application.updateProfile(target, [&](Profile& p) {
            if (!p.pinnedGroups) return;
            for (auto& g : *p.pinnedGroups)
                if (g.id == groupID) {
                    g = changed;
                    break;
                }
        });
        scheduleSave();
        return;
    }
    auto workspace = tabStrip.workspaces.find(target);
    if (workspace == tabStrip.workspaces.end() || !workspace->second.groups) return;
    for (auto& group : *workspace->second.groups) {
        if (group.id != groupID) continue;
        TabGroup changed = group;
        change(changed);
        if (changed == group) return;
        group = std::move(changed);
        sidebarEntryCache.reset();
        tabStrip.arrangementChanged.emit(target);
        objectWillChange.emit();
        scheduleSave();
        return;
    }
}

void BrowserWindowState::expandGroup(const Uuid& groupID, std::optional<Uuid> profileID) {
    updateGroup(groupID, profileID, [](TabGroup& group) { group.collapsed = false; });
}

void BrowserWindowState::moveTab(BrowserTab& tab, std::optional<Uuid> groupID) {
    auto open = tabs();
    bool inWindow = std::any_of(open.begin(), open.end(), [&](const auto& t) { return t.get() == &tab; });
    if (owner(tab) != this || tab.profileID != selectedProfileID.get() || tab.pinned.get() || !inWindow)
        return;
    auto groups = currentGroups();
    const TabGroup* target = nullptr;
    for (const auto& group : groups)
        if (group.id == groupID) target = &group;
    if (groupID && !target) return;
    const bool changes = tab.groupID != groupID;
    if (changes)
        if (const auto& split = this->split.browserSplit.get();
            split && (split->left == tab.id || split->right == tab.id))
            this->split.end();
    std::shared_ptr<BrowserTab> anchor;
    if (groupID) {
        auto unpinned = unpinnedTabs();
        for (auto it = unpinned.rbegin(); it != unpinned.rend(); ++it)
            if (it->get() != &tab && (*it)->groupID == groupID) {
                anchor = *it;
                break;
            }
    }
    if (changes) detachFromPinnedGroup(tab);
    tab.groupID = groupID;
    if (target && target->savedTabs && !tab.groupMemberID) {
        tab.groupMemberID = Uuid::make();
        tab.pinnedAddress = addressOf(tab.url.get());
    }
    updateSavedTab(tab);
    if (groupID) expandGroup(*groupID, selectedProfileID.get());
    if (changes && target && !target->savedTabs && anchor) moveTab(tab.id, anchor->id, true);
    sidebarEntryCache.reset();
}

void BrowserWindowState::syncGroupMember(BrowserTab& tab) {
    if (!tab.groupID || !tab.groupMemberID) return;
    if (!workspaceHolds(tab.profileID, tab.id)) return;
    auto pinned = profileRecord(tab.profileID).pinnedGroups.value_or(std::vector<TabGroup>{});
    auto group =
        std::find_if(pinned.begin(), pinned.end(), [&](const TabGroup& g) { return g.id == *tab.groupID; });
    if (group == pinned.end()) return;
    auto members = group->savedTabs.value_or(std::vector<SavedTab>{});
    auto entry = indexOf(members, *tab.groupMemberID);
    if (!tab.pinnedAddress && entry) tab.pinnedAddress = members[*entry].homeAddress();
    SavedTab member = tab.savedTab();
    member.id = *tab.groupMemberID;
    member.groupMemberID.reset();
    auto updated = members;
    if (entry)
        updated[*entry] = member;
    else
        updated.push_back(member);
    if (updated == members) return;
    const Uuid groupID = group->id;
    application.updateProfile(tab.profileID, [&](Profile& p) {
        if (!p.pinnedGroups) return;
        for (auto& g : *p.pinnedGroups)
            if (g.id == groupID) {
                g.savedTabs = updated;
                break;
            }
    });
    scheduleSave();
}

void BrowserWindowState::detachFromPinnedGroup(BrowserTab& tab) {
    if (!tab.groupID || !tab.groupMemberID) return;
    const Uuid memberID = *tab.groupMemberID;
    updateGroup(*tab.groupID, tab.profileID, [&](TabGroup& group) {
        if (group.savedTabs)
            std::erase_if(*group.savedTabs, [&](const SavedTab& s) { return s.id == memberID; });
    });
    auto* runtime = application.runtime(tab.profileID);
    for (auto* window : allWindows(application, *this)) {
        if (auto preview = window->groupPreviews.find(memberID); preview != window->groupPreviews.end()) {
            auto removed = std::move(preview->second);
            window->groupPreviews.erase(preview);
            removed->dispose();
        }
        if (!runtime) continue;
        std::vector<std::shared_ptr<BrowserTab>> copies;
        for (const auto& [otherID, other] : runtime->tabs())
            if (other->windowID == window->id && other->groupMemberID == memberID) copies.push_back(other);
        for (const auto& copy : copies) {
            copy->groupMemberID.reset();
            copy->groupID.reset();
            if (!copy->pinned.get()) copy->pinnedAddress.reset();
            window->updateSavedTab(*copy);
        }
    }
    tab.groupMemberID.reset();
    tab.groupID.reset();
    if (!tab.pinned.get()) tab.pinnedAddress.reset();
}

std::shared_ptr<BrowserTab> BrowserWindowState::liveTab(BrowserTab& tab) {
    auto open = tabs();
    for (const auto& t : open)
        if (t.get() == &tab) return t;
    if (tab.profileID != selectedProfileID.get() || !tab.groupMemberID) return shared(application, tab);
    auto groups = currentGroups();
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const TabGroup& g) { return g.id == tab.groupID; });
    if (group == groups.end() || !group->savedTabs) return shared(application, tab);
    auto entry = indexOf(*group->savedTabs, *tab.groupMemberID);
    if (!entry) return shared(application, tab);
    for (const auto& t : open)
        if (t->groupID == group->id && t->groupMemberID == tab.groupMemberID) return t;
    SavedTab copy = (*group->savedTabs)[*entry];
    copy.id = Uuid::make();
    copy.groupID = group->id;
    copy.groupMemberID = tab.groupMemberID;
    updateProfile(selectedProfileID.get(), [&](Profile& p) { p.tabs.push_back(copy); });
    return makeTab(copy, selectedProfileID.get());
}

}  // namespace mirl
