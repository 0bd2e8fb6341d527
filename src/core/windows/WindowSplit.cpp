/*
 * Keeps the pair of tabs one window shows side by side and decides when it is on screen. The
 * stored split stays while another tab is selected; active() checks it against the selection and
 * the live tabs at each call. Making a split checks both tabs, pops pins out, stores the pair,
 * selects the left tab and widens the window. A restored split is widened once the native window
 * is there, and ending a split gives back the least size recorded at the widening.
 */
#include "core/windows/WindowSplit.h"

#include <algorithm>

#include "core/library/BookmarkURL.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/sidebar/TabListState.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/SplitLayout.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

bool showsWebPage(const BrowserTab& tab) { return tab.page.get() == BrowserPage::web; }

std::shared_ptr<BrowserTab> findTab(const std::vector<std::shared_ptr<BrowserTab>>& tabs, const Uuid& id) {
    for (const auto& tab : tabs)
        if (tab->id == id) return tab;
    return nullptr;
}

}  // namespace

std::optional<BrowserSplit> WindowSplit::active() const {
    const auto& split = browserSplit.get();
    if (!split) return std::nullopt;
    auto selected = window_.selectedTab();
    if (!selected || (selected->id != split->left && selected->id != split->right)) return std::nullopt;
    auto open = hooks_.tabs();
    for (const auto& id : {split->left, split->right}) {
        auto tab = findTab(open, id);
        if (!tab || !showsWebPage(*tab)) return std::nullopt;
    }
    return split;
}

std::vector<std::shared_ptr<BrowserTab>> WindowSplit::splittableTabs() const {
    std::vector<std::shared_ptr<BrowserTab>> result;
    for (const auto& tab : hooks_.tabs()) {
        if (tab->isDisposed.get() || !showsWebPage(*tab) || !tab->url.get()) continue;
        if (findTab(result, tab->id)) continue;
        result.push_back(tab);
    }
    return result;
}

std::vector<std::shared_ptr<BrowserTab>> WindowSplit::selectedTabs() const {
    std::vector<std::shared_ptr<BrowserTab>> selection;
    for (const auto& tab : hooks_.tabs())
        if (tabList_.selectedTabIDs.get().count(tab->id)) selection.push_back(tab);
    if (selection.size() > 2) return {};
    // One selected tab, or none, can also be returned, so a caller has to test for two. A single
    // tab that can't be split empties the whole answer.
    auto splittable = splittableTabs();
    for (const auto& tab : selection)
        if (std::find(splittable.begin(), splittable.end(), tab) == splittable.end()) return {};
    return selection;
}

void WindowSplit::splitSelectedTabs() {
    auto selection = selectedTabs();
    if (selection.size() == 2) show(*selection[0], *selection[1]);
    // The sidebar's selection ends whether or not a split was made.
    tabList_.selectedTabIDs = std::set<Uuid>{};
}

void WindowSplit::show(BrowserTab& leftTab, BrowserTab& rightTab) {
    if (&leftTab == &rightTab) return;
    if (!window_.showsTab(leftTab) || !window_.showsTab(rightTab)) return;
    if (leftTab.isDisposed.get() || rightTab.isDisposed.get()) return;
    auto splittable = splittableTabs();
    auto left = findTab(splittable, leftTab.id), right = findTab(splittable, rightTab.id);
    // The lookup goes by id, so the objects are compared too: a different tab that merely shares
    // the id is refused.
    if (left.get() != &leftTab || right.get() != &rightTab) return;
    const Uuid profileID = window_.selectedProfileID.get();
    if (left->profileID != profileID || right->profileID != profileID) return;
    if (!showsWebPage(*left) || !showsWebPage(*right) || !left->url.get() || !right->url.get()) return;
    // A pinned tab joins the split as an ordinary tab popped out of its pin; the pin stays in
    // the pinned area.
    for (auto* tab : {&left, &right}) {
        if (!(*tab)->pinned.get()) continue;
        // The local pointer is replaced, so from here on the split holds the id of the popped-out
        // tab, not that of the pin.
        auto regular = hooks_.popOutPinnedTab(**tab);
        if (!regular) return;
        *tab = regular;
    }
    // The right tab takes the left one's group, or leaves its own when the left has none.
    hooks_.moveToGroup(*right, left->groupID);
    browserSplit = BrowserSplit{left->id, right->id, SplitLayout::fallbackFraction};
    left->activate();
    right->activate();
    hooks_.selectTab(*left);
    widenWindow();
    hooks_.layoutChanged();
}

void WindowSplit::widenWindow() {
    auto* window = window_.nativeWindow();
    // Nothing is recorded without a native window, which is what lets windowAttached do the
    // widening later.
    if (!window) return;
    auto minimum = window->minimumSize().value_or(NativeWindow::Size{});
    // Recorded only once: a second split made over a stored one would otherwise take the raised
    // minimum for the original.
    if (!originalMinimum) originalMinimum = minimum;
    double width = SplitLayout::minimumWidth(minimum.width, sidebar_.sidebarPresented.get(),
                                             window_.preferences().sidebarWidth);
    window->setMinimumSize(NativeWindow::Size{width, minimum.height});
    // The frame only grows: with a least width of 1100, a window 900 wide goes to 1100 and one
    // 1400 wide stays as it is.
    if (auto frame = window->frameWidth(); frame && width > *frame) window->setFrameWidth(width);
}

void WindowSplit::restore(const SavedSplit& saved, const WindowWorkspace& workspace) {
    if (saved.left == saved.right) return;
    auto ordinary = [&](const Uuid& id) {
        return std::any_of(workspace.tabs.begin(), workspace.tabs.end(), [&](const SavedTab& tab) {
            return tab.id == id && !tab.pinned && tab.page == BrowserPage::web && tab.address;
        });
    };
    // Both tabs are looked up in the saved records, so no live tabs are needed yet. If either is
    // pinned, has no address or is missing, the whole split is dropped.
    if (!ordinary(saved.left) || !ordinary(saved.right)) return;
    // The fraction is read from a file: kept within the range a pane can be given.
    double fraction = SplitLayout::restoredFraction(saved.fraction).value_or(SplitLayout::fallbackFraction);
    browserSplit = BrowserSplit{saved.left, saved.right, fraction};
    hooks_.layoutChanged();
}

void WindowSplit::windowAttached() {
    // A recorded minimum means the window was already widened, so a further call does nothing.
    if (browserSplit.get() && !originalMinimum) widenWindow();
}

void WindowSplit::activateTabs() {
    auto split = active();
    if (!split) return;
    for (const auto& tab : hooks_.tabs())
        if (tab->id == split->left || tab->id == split->right) tab->activate();
}

void WindowSplit::setFraction(double fraction) {
    // Needs a stored split, not one on screen; the guard keeps an empty optional from being
    // dereferenced below.
    if (!browserSplit.get()) return;
    browserSplit.modify([fraction](auto& split) { split->fraction = fraction; });
}

void WindowSplit::touchTabs(Date date) {
    if (auto selected = window_.selectedTab()) selected->lastActivated = date;
    // Only the panes on screen count as used: a dormant split's tabs are not.
    if (auto split = active())
        for (const auto& tab : hooks_.tabs())
            if (tab->id == split->left || tab->id == split->right) tab->lastActivated = date;
}

void WindowSplit::end() {
    if (!browserSplit.get()) return;
    // Must come before the split is cleared: afterwards active() finds none, and the pane that is
    // not selected would keep its old date.
    touchTabs(window_.application.environment().clock.now());
    browserSplit = std::nullopt;
    hooks_.layoutChanged();
    // The window keeps its width; only the least width goes back to what it was.
    if (originalMinimum) {
        if (auto* window = window_.nativeWindow()) window->setMinimumSize(*originalMinimum);
        // Emptied so that the next split records the minimum afresh.
        originalMinimum.reset();
    }
}

bool WindowSplit::canSaveAsBookmark() const {
    auto split = active();
    if (!split) return false;
    auto open = hooks_.tabs();
    auto left = findTab(open, split->left), right = findTab(open, split->right);
    if (!left || !right || !left->url.get() || !right->url.get()) return false;
    return normalizedBookmarkURL(left->url.get()->absoluteString()) &&
           normalizedBookmarkURL(right->url.get()->absoluteString());
}

void WindowSplit::saveAsBookmark() {
    if (!canSaveAsBookmark()) return;
    // The check above has proved a split on screen with two live tabs and two addresses, so the
    // pointers below are used without tests.
    auto split = *active();
    auto open = hooks_.tabs();
    auto left = findTab(open, split.left), right = findTab(open, split.right);
    BookmarkDraft draft;
    draft.profileID = window_.selectedProfileID.get();
    draft.title = left->displayTitle() + " + " + right->displayTitle();
    draft.address = left->url.get()->absoluteString();
    draft.split = SavedBookmarkSplit{right->url.get()->absoluteString(), split.fraction};
    hooks_.editBookmark(std::move(draft));
}

}  // namespace mirl
