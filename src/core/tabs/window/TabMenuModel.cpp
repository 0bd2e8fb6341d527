/*
 * Builds a tab's menu as plain data: titles, enabled flags and callbacks, in sections set apart by
 * dividers. What is listed is settled during the call, from the tab, its sidebar selection and its
 * window, so the menu is a snapshot. The callbacks run later and find the window and tab again
 * through weak handles. The number of selected tabs decides the pin, split and close entries;
 * whether the tab itself is pinned decides which group and pin entries appear.
 */
#include "core/tabs/window/TabMenuModel.h"

#include <algorithm>

#include "core/library/BookmarkEdits.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

using Item = TabMenuItem;
using Tabs = std::vector<std::shared_ptr<BrowserTab>>;

Item command(std::string title, std::function<void()> action, bool enabled = true) {
    Item item;
    item.title = std::move(title);
    item.action = std::move(action);
    item.enabled = enabled;
    return item;
}

Item submenu(std::string title, std::vector<Item> items, bool enabled = true) {
    Item item;
    item.kind = Item::Kind::submenu;
    item.title = std::move(title);
    item.items = std::move(items);
    item.enabled = enabled;
    return item;
}

Item divider() {
    Item item;
    item.kind = Item::Kind::divider;
    return item;
}

// Only the exact value "row" counts; an unset presentation reads as a grid pin.
bool isRowPin(const BrowserTab& tab) { return tab.pinPresentation.get() == std::optional<std::string>("row"); }

// Takes a tab out of the pins or out of its pinned group.
void unpin(BrowserWindowState& window, BrowserTab& tab) {
    // A tab without a pin of its own is taken to sit in a pinned group, so call this only for tabs
    // that isPinnedLike accepts.
    if (tab.pinned.get())
        window.unpinTab(tab);
    else
        window.detachFromPinnedGroup(tab);
    window.updateSavedTab(tab);
    window.sidebarEntryCache.reset();
}

// True when there is nothing new to pin: the tab isn't on a web page, has no saved address, or
// already shows its pinned one. A tab pinned at A is refused while on A and accepted once it is on
// B.
bool pinCurrentPageDisabled(const BrowserTab& tab) {
    if (tab.page.get() != BrowserPage::web || !tab.savedTab().address) return true;
    const auto& url = tab.url.get();
    // With no live address, the command stays available only to a tab that has a pinned address.
    if (!url) return !tab.pinnedAddress;
    return tab.pinnedAddress && url->absoluteString() == *tab.pinnedAddress;
}

}  // namespace

std::vector<TabMenuItem> tabMenuItems(BrowserWindowState& window, BrowserTab& tab, TabMenuHooks hooks) {
    // Each command checks the tab and the window are still there when it runs. The tab's handle
    // does not own it: a locked copy kept in a menu would outlive the tab and make every other
    // holder of the handle find a destroyed tab, so only the weak handle is kept.
    auto handle = tab.weakHandle();
    // This handle points to a pointer to the window, so a command checks both that the holder is
    // alive and that the pointer in it isn't null.
    auto alive = window.weakHandle();
    // Wraps a two-argument command into the argument-free action a menu item holds. The handles
    // are locked only while the command runs; if the window or the tab is gone, choosing the item
    // does nothing.
    auto act = [handle, alive](std::function<void(BrowserWindowState&, BrowserTab&)> run) {
        return [handle, alive, run = std::move(run)] {
            auto window = alive.lock();
            auto held = handle.lock();
            if (window && *window && held) run(**window, *held);
        };
    };

    const Tabs chosen = window.selectedSidebarTabs(tab);
    // An empty or one-tab selection takes the single-tab entries.
    const bool multi = chosen.size() > 1;
    const bool pinnedLike = window.isPinnedLike(tab);
    const bool pinned = tab.pinned.get();
    std::vector<Item> menu;

    if (multi) {
        // One unpinned tab is enough for "pin tabs": with two pinned and one not, the title offers
        // pinning. The flag picks only the title; the command gets just the tab.
        const bool allPinned =
            std::all_of(chosen.begin(), chosen.end(), [&](const auto& t) { return window.isPinnedLike(*t); });
        menu.push_back(command(allPinned ? "unpin tabs" : "pin tabs",
                               act([](auto& w, auto& t) { w.togglePinnedSelection(t); })));
    } else if (pinnedLike) {
        menu.push_back(command("unpin tab", act([](auto& w, auto& t) { unpin(w, t); })));
    } else {
        // The second argument picks the presentation: true pins as a row, false in the grid.
        menu.push_back(command("pin tab", act([](auto& w, auto& t) { w.pinTab(t, true); })));
        menu.push_back(command("pin to grid", act([](auto& w, auto& t) { w.pinTab(t, false); })));
    }
    menu.push_back(command(multi ? "group selected tabs" : "new group with tab",
                           act([](auto& w, auto& t) { w.groupSelectedTabs(&t); })));
    if (window.hasLeftPinnedPage(tab))
        menu.push_back(command("pop out tab", act([](auto& w, auto& t) {
                                   // Selection moves only when popping out yields a tab; otherwise
                                   // it stays as it was.
                                   if (auto popped = w.popOutPinnedTab(t, false)) w.selectTab(*popped);
                               })));
    // This tests the tab's own pin, not pinnedLike: a tab that is merely in a pinned group takes
    // the other branch and keeps its group commands.
    if (pinned) {
        const bool row = isRowPin(tab);
        // `row` is captured as the menu is built, so the command does what its title says even if
        // the presentation changes before it is chosen.
        menu.push_back(command(row ? "move pin to grid" : "show pin as row",
                               act([row](auto& w, auto& t) { w.pinTab(t, !row); })));
    } else {
        // The hook is copied into the action because the menu outlives this call's `hooks`.
        // Without a hook the entry is still listed but does nothing.
        menu.push_back(command("rename…", act([edit = hooks.editText](auto& w, auto&) {
                                   if (edit) edit(false, w.tabHover);
                               })));
        std::vector<Item> groups;
        groups.push_back(command("new group…", act([](auto& w, auto& t) { w.groupSelectedTabs(&t); })));
        // The group's id is captured by value, so the action holds no reference into the group
        // list, which may change while the menu is open.
        for (const auto& group : window.currentGroups())
            groups.push_back(command(group.name, act([id = group.id](auto& w, auto& t) {
                                         w.moveSelectedTabs(t, id);
                                     })));
        // One grouped tab among those chosen is enough to offer removal; the move is then called
        // with no group as its destination.
        if (std::any_of(chosen.begin(), chosen.end(), [](const auto& t) { return t->groupID.has_value(); })) {
            groups.push_back(divider());
            groups.push_back(
                command("remove from group", act([](auto& w, auto& t) { w.moveSelectedTabs(t, std::nullopt); })));
        }
        menu.push_back(submenu("move to group", std::move(groups)));
    }

    // Split: the action set when it is one or two tabs that can all be split.
    const Tabs splittable = window.split.splittableTabs();
    Tabs split = chosen;
    // Three or more tabs, or a single one that can't be split, empty the set, and then neither
    // split entry is added.
    if (split.size() > 2 ||
        std::any_of(split.begin(), split.end(), [&](const auto& t) {
            return std::find(splittable.begin(), splittable.end(), t) == splittable.end();
        }))
        split.clear();
    if (split.size() == 1) {
        std::vector<Item> partners;
        for (const auto& candidate : splittable) {
            // A tab is no partner for itself. If it is the only splittable tab, `partners` stays
            // empty and the submenu is left out.
            if (candidate.get() == &tab) continue;
            // The wrapper guards only the menu's own tab and the window, so the partner needs its
            // own weak handle in case it closes first.
            std::weak_ptr<BrowserTab> right = candidate;
            partners.push_back(command(candidate->displayTitle(), act([right](auto& w, auto& t) {
                                           if (auto other = right.lock()) w.split.show(t, *other);
                                       })));
        }
        if (!partners.empty()) menu.push_back(submenu("split with…", std::move(partners)));
    } else if (split.size() == 2) {
        menu.push_back(command("split these tabs", act([](auto& w, auto&) { w.split.splitSelectedTabs(); })));
    }

    menu.push_back(divider());
    menu.push_back(command("change icon…", act([](auto& w, auto& t) { w.beginIconEdit(t); })));
    menu.push_back(command("duplicate tab", act([](auto& w, auto& t) { w.duplicateTab(t); })));

    // The profile of the tab, which its bookmarks are checked against further down as well.
    const Profile& own = window.profileRecord(tab.profileID);
    // Private profiles are kept out on both sides: their tabs get no such submenu, and the loop
    // skips them as destinations.
    if (!own.privateMode) {
        std::vector<Item> targets;
        // Counts the tab's own profile too, hence the test for two: one regular profile gives an
        // empty, greyed submenu, two give one destination and an enabled one.
        std::size_t regular = 0;
        for (const auto& profile : window.application.profiles.get()) {
            if (profile.privateMode) continue;
            ++regular;
            if (profile.id == tab.profileID) continue;
            targets.push_back(command(profile.name, act([id = profile.id](auto& w, auto& t) {
                                          w.moveTabToProfile(t, id);
                                      })));
        }
        menu.push_back(submenu("move to profile", std::move(targets), regular >= 2));
    }
    menu.push_back(command("open in new window", act([](auto& w, auto& t) { w.openInNewWindow(t); }),
                           window.application.coordinator != nullptr));

    menu.push_back(divider());
    const auto& url = tab.url.get();
    // Without an address this entry and "copy link" are greyed, while "remove bookmark" is left
    // out.
    menu.push_back(command("save bookmark…",
                           act([](auto& w, auto& t) { w.library.bookmarkCurrentPage(&t, std::nullopt); }),
                           url.has_value()));
    if (url && pageBookmarkIndex(own.favorites, *url))
        menu.push_back(
            command("remove bookmark", act([](auto& w, auto& t) { w.library.toggleFavorite(t); })));
    menu.push_back(command("copy link", act([](auto& w, auto& t) { w.copyLink(t); }), url.has_value()));

    if (pinned) {
        menu.push_back(divider());
        menu.push_back(command("rename…", act([edit = hooks.editText](auto& w, auto&) {
                                   if (edit) edit(false, w.tabHover);
                               })));
        // The helper answers whether the command is disabled, hence the negation.
        menu.push_back(command("pin current page", act([](auto& w, auto& t) { w.pinCurrentPage(t); }),
                               !pinCurrentPageDisabled(tab)));
        // True opens the editor on the pinned address; the rename entries pass false for the name.
        menu.push_back(command("edit pinned page…", act([edit = hooks.editText](auto& w, auto&) {
                                   if (edit) edit(true, w.tabHover);
                               })));
        menu.push_back(command("return to pinned page", act([](auto& w, auto& t) { w.openPinnedTab(t); }),
                               tab.pinnedAddress.has_value()));
    }

    menu.push_back(divider());
    // The menu's tab may be a pin preview, so the window is asked for its workspace tab; that one
    // is selected and reloaded, and without one nothing happens.
    menu.push_back(command("reload", act([](auto& w, auto& t) {
                               if (auto live = w.workspaceTab(t)) {
                                   w.selectTab(*live);
                                   live->reload();
                               }
                           })));
    const auto media = tab.mediaSources.media.get();
    if (!media.empty()) {
        // One unmuted source makes the title "mute tab", even if the others are muted; "unmute
        // tab" needs all of them muted.
        const bool playing = std::any_of(media.begin(), media.end(), [](const MediaSource& s) { return !s.muted; });
        menu.push_back(command(playing ? "mute tab" : "unmute tab", act([](auto& w, auto& t) { w.toggleMute(t); })));
        // Emptying the set means no source counts as dismissed any more.
        menu.push_back(
            command("show miniplayer", act([](auto&, auto& t) { t.mediaSources.dismissedMedia = std::set<std::string>{}; })));
    }

    menu.push_back(divider());
    if (multi) {
        // One chosen tab that the window contains is enough to enable closing.
        const bool closable =
            std::any_of(chosen.begin(), chosen.end(), [&](const auto& t) { return window.contains(*t); });
        menu.push_back(command("close tabs", act([](auto& w, auto& t) { w.closeSelectedTabs(t); }), closable));
    } else {
        const Tabs open = window.tabs();
        // A tab missing from the window's own list, as a pin preview can be, gets a greyed entry.
        const bool listed = std::any_of(open.begin(), open.end(), [&](const auto& t) { return t.get() == &tab; });
        menu.push_back(command("close tab", act([](auto& w, auto& t) { w.requestCloseTab(t); }), listed));
    }
    // The tabs to keep are fixed when the menu is built, so a later change of selection doesn't
    // alter them. Those gone by the time the command runs are dropped from the list.
    std::vector<std::weak_ptr<BrowserTab>> keeping(chosen.begin(), chosen.end());
    menu.push_back(command("close other tabs", act([keeping](auto& w, auto&) {
                               Tabs kept;
                               for (const auto& k : keeping)
                                   if (auto t = k.lock()) kept.push_back(t);
                               w.closeOtherTabs(kept);
                           })));
    return menu;
}

}  // namespace mirl
