// The side chat of the selected tab beside the page: whether it can be used, opening it through
// the lock, the page summary, closing it and the width of its column.

#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/SideChatColumn.h"

namespace mirl {

bool BrowserWindowState::sideChatAvailable() const {
    if (!application.preferences().effectiveAiFeaturesEnabled()) return false;
    auto tab = selectedTab();
    return tab && !tab->isDisposed.get();
}

bool BrowserWindowState::canSummarizePage() const {
    if (!sideChatAvailable()) return false;
    auto tab = selectedTab();
    if (tab->page.get() != BrowserPage::web || !tab->url.get()) return false;
    const SideChatState* chat = tab->existingSideChat();
    return !chat || !chat->busy();
}

void BrowserWindowState::setSideChatVisible(bool visible) {
    auto tab = selectedTab();
    if (!tab || tab->sideChatVisible.get() == visible) return;
    // The window's layout depends on the selected tab's side chat.
    tab->sideChatVisible = visible;
    objectWillChange.emit();
}

void BrowserWindowState::toggleSideChat() {
    auto tab = selectedTab();
    if ((tab && tab->sideChatVisible.get()) || sideChat.openingTask) return closeSideChat();
    if (!tab || !sideChatAvailable()) return;
    Uuid task = Uuid::make();
    sideChat.openingTask = task;
    // Goes on only while this opening is still wanted for the same tab, and says so when it
    // ends on its own; a called-off opening leaves the field to whoever called it off.
    auto stillWanted = [task](BrowserWindowState& window, const std::shared_ptr<BrowserTab>& tab) {
        bool wanted = window.sideChat.openingTask == task;
        if (wanted && tab && window.selectedTab() == tab && window.sideChatAvailable()) return true;
        if (wanted) window.sideChat.openingTask.reset();
        return false;
    };
    bool required = application.preferences().effectiveRequireSideChatPassword();
    application.sideChatAccess().unlock(
        required, [weak = lifetime_.weak(), weakTab = tab->weakHandle(), stillWanted](bool unlocked) {
            auto* window = Lifetime<BrowserWindowState>::get(weak);
            if (!window) return;
            auto tab = weakTab.lock();
            if (!unlocked) tab = nullptr;
            if (!stillWanted(*window, tab)) return;
            tab->sideChat().captureSelection([weak, weakTab, stillWanted] {
                auto* window = Lifetime<BrowserWindowState>::get(weak);
                if (!window) return;
                auto tab = weakTab.lock();
                if (!stillWanted(*window, tab)) return;
                window->sideChat.openingTask.reset();
                window->setSideChatVisible(true);
                window->sideChat.focusID = Uuid::make();
            });
        });
}

void BrowserWindowState::summarizePage() {
    auto tab = selectedTab();
    if (!tab || !canSummarizePage()) return;
    // A prompt that is already up serves the summary: the lock is left alone.
    Uuid task = Uuid::make();
    sideChat.openingTask = task;
    bool required = application.preferences().effectiveRequireSideChatPassword();
    application.sideChatAccess().unlock(
        required, [weak = lifetime_.weak(), weakTab = tab->weakHandle(), task](bool unlocked) {
            auto* window = Lifetime<BrowserWindowState>::get(weak);
            if (!window || window->sideChat.openingTask != task) return;
            window->sideChat.openingTask.reset();
            auto tab = weakTab.lock();
            if (!unlocked || !tab || window->selectedTab() != tab || !window->canSummarizePage()) return;
            window->setSideChatVisible(true);
            window->sideChat.focusID = Uuid::make();
            tab->sideChat().requestSummary();
        });
}

void BrowserWindowState::cancelSideChatOpening() {
    if (!sideChat.openingTask) return;
    sideChat.openingTask.reset();
    SideChatAccess& access = application.sideChatAccess();
    if (access.authenticating.get()) access.lock();
}

void BrowserWindowState::closeSideChat(BrowserTab* given) {
    auto selected = selectedTab();
    BrowserTab* target = given ? given : selected.get();
    if (target && owner(*target) != this) return;
    if (!given || given == selected.get()) cancelSideChatOpening();
    objectWillChange.emit();
    if (target) {
        if (auto* chat = target->existingSideChat()) chat->saveChat();
        target->sideChatVisible = false;
    }
    if (target == selected.get()) focusPage();
}

double BrowserWindowState::sideChatReservedWidth(double available) const {
    auto tab = selectedTab();
    if (!tab || !tab->sideChatVisible.get() || !sideChatAvailable()) return 0;
    return mirl::sideChatReservedWidth(
        {true, available, pageLeadingInset(), pageInset(), activeSplit().has_value(), sideChat.width.get()});
}

}  // namespace mirl
