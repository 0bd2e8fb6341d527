/*
 * Connects the command palette to one window. For reading, paletteSituation copies the window's
 * profile, tab and split state into plain values, and wonderbarCommandRows turns those into rows.
 * For running, performWonderbarCommand takes a fresh snapshot and passes it on with an adapter
 * whose overrides call back into the window. Commands name tabs by id, and the adapter looks each
 * id up again before acting, so a command whose tab is no longer there does nothing.
 */
#include "core/windows/WindowPalette.h"

#include <algorithm>

#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

PaletteTab paletteTab(const BrowserWindowState& window, const BrowserTab& tab) {
    PaletteTab out;
    out.id = tab.id;
    out.displayTitle = tab.displayTitle();
    out.hasAddress = tab.url.get().has_value();
    out.webPage = tab.page.get() == BrowserPage::web;
    out.pinned = tab.pinned.get();
    out.canPopOut = window.hasLeftPinnedPage(tab);
    // The order of the media sources is kept, because toggleMediaMuted takes an index into the
    // same list: the flag at position 1 here belongs to sources[1] there as long as the list has
    // not changed.
    for (const auto& source : tab.mediaSources.media.get()) out.mediaMuted.push_back(source.muted);
    return out;
}

// Holds references to the window and to copyText, so an instance must not outlive the call it is
// made for; performWonderbarCommand keeps it on the stack.
class WindowPaletteActions final : public PaletteActions {
public:
    WindowPaletteActions(BrowserWindowState& window, const std::function<void(const std::string&)>& copyText)
        : window_(window), copyText_(copyText) {}

    void dismissOmnibar() override { window_.dismissOmnibar(); }
    void setOmnibarQuery(const std::string& text) override { window_.omnibar.setQuery(text); }
    void openNewTab() override { window_.openTab(std::nullopt, std::nullopt, true, nullptr, true); }
    void openPage(BrowserPage page) override { window_.openPage(page); }
    void reopenClosedTab(const Uuid& closedID) override { window_.reopenClosedTab(closedID); }
    void duplicateTab(const Uuid& tabID) override {
        if (auto tab = selected(tabID)) window_.duplicateTab(*tab);
    }
    void bookmarkTab(const Uuid& tabID) override {
        if (auto tab = selected(tabID)) window_.library.bookmarkCurrentPage(tab.get(), std::nullopt);
    }
    void copyTabAddress(const Uuid& tabID) override {
        auto tab = selected(tabID);
        // A tab without an address stops here, so neither the clipboard nor the notice is touched.
        if (!tab || !tab->url.get()) return;
        if (copyText_) copyText_(tab->url.get()->absoluteString());
        window_.feedback.post(BrowserNotice::Kind::copied, "check", "address copied");
    }
    bool popOutTab(const Uuid& tabID) override {
        auto tab = selected(tabID);
        // A stale id and a refused pop-out both end as a null tab, which the caller sees as false.
        // The new tab is selected only when there is one.
        auto popped = tab ? window_.popOutPinnedTab(*tab, false) : nullptr;
        if (popped) window_.selectTab(*popped);
        return popped != nullptr;
    }
    void setPinned(const Uuid& tabID, bool pinned) override {
        auto tab = selected(tabID);
        // A tab already in the requested state is left alone, so repeating the command does not
        // pin or unpin it a second time.
        if (!tab || tab->pinned.get() == pinned) return;
        // A pin made here goes into the pinned row.
        if (pinned) {
            window_.pinTab(*tab, true);
            return;
        }
        window_.unpinTab(*tab);
        window_.updateSavedTab(*tab);
    }
    void toggleMediaMuted(const Uuid& tabID, std::size_t index) override {
        auto tab = selected(tabID);
        if (!tab) return;
        // The list is copied, so the chosen source stays valid while controlMedia runs. The bounds
        // check covers media that went away after the index was taken.
        const auto sources = tab->mediaSources.media.get();
        // The page's media script flips the element's muted state.
        if (index < sources.size()) tab->controlMedia(sources[index], "mute", 0);
    }
    void showSplit(const Uuid& left, const Uuid& right) override {
        auto leftTab = selected(left);
        // The left side has to be the selected tab and the right side one the split itself
        // accepts. The list is kept in a local because the iterator found below points into it.
        const auto splittable = window_.split.splittableTabs();
        auto rightTab = std::find_if(splittable.begin(), splittable.end(), [&](const auto& t) { return t->id == right; });
        if (leftTab && rightTab != splittable.end()) window_.split.show(*leftTab, **rightTab);
    }
    void endSplit() override { window_.split.end(); }
    void saveSplitAsBookmark() override { window_.split.saveAsBookmark(); }
    void moveTab(const Uuid& tabID, const Uuid& profileID) override {
        if (auto tab = selected(tabID)) window_.moveTabToProfile(*tab, profileID);
    }
    void switchProfile(const Uuid& profileID) override { window_.selectProfile(profileID, false); }

private:
    // Resolves an id to the selected tab, or to null when another tab or none is selected. The
    // shared pointer keeps the tab alive while the calling action works on it.
    std::shared_ptr<BrowserTab> selected(const Uuid& tabID) const {
        auto tab = window_.selectedTab();
        return tab && tab->id == tabID ? tab : nullptr;
    }

    BrowserWindowState& window_;
    const std::function<void(const std::string&)>& copyText_;
};

}  // namespace

PaletteSituation paletteSituation(const BrowserWindowState& window) {
    PaletteSituation situation;
    situation.currentProfile = window.selectedProfileID.get();
    const Profile& current = window.profileRecord(situation.currentProfile);
    situation.currentProfilePrivate = current.privateMode;
    auto tabs = window.tabs();
    auto selected = window.selectedTab();
    // The selected tab is reported only if it is live, belongs to the current profile and is owned
    // by this window; otherwise the field stays empty.
    if (selected && !selected->isDisposed.get() && selected->profileID == situation.currentProfile &&
        BrowserWindowState::owner(*selected) == &window)
        situation.selectedTab = paletteTab(window, *selected);
    for (const auto& closed : window.recentlyClosedTabs()) situation.closedTabs.emplace_back(closed.id, closed.saved.title);
    for (const auto& profile : window.application.profiles.get())
        situation.profiles.push_back({profile.id, profile.name, profile.privateMode});
    auto live = [&](const Uuid& id) {
        return std::any_of(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id == id; });
    };
    // A split counts as active only while the selected tab is one of its sides and both sides are
    // still among the window's tabs. With A and B split and C selected, activeSplit stays empty.
    if (const auto& split = window.split.browserSplit.get();
        split && selected && (split->left == selected->id || split->right == selected->id) &&
        live(split->left) && live(split->right))
        situation.activeSplit = *split;
    situation.canSaveSplit = window.split.canSaveAsBookmark();
    for (const auto& tab : tabs)
        if (!tab->isDisposed.get() && tab->page.get() == BrowserPage::web && tab->url.get())
            situation.splittableTabs.push_back(paletteTab(window, *tab));
    return situation;
}

std::vector<Suggestion> paletteCommandRows(const BrowserWindowState& window) {
    return wonderbarCommandRows(paletteSituation(window));
}

// The situation is read again here, not taken from the moment the rows were made, so the command
// is judged against the window as it is now.
bool performWonderbarCommand(BrowserWindowState& window, const WonderbarCommand& command,
                             const std::function<void(const std::string&)>& copyText) {
    WindowPaletteActions actions(window, copyText);
    return performWonderbarCommand(command, paletteSituation(window), actions);
}

}  // namespace mirl
