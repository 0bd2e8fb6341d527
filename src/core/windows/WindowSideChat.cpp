#include "core/windows/WindowSideChat.h"
#include "core/ai/tab/TabChat.h"

#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/SideChatColumn.h"

namespace mirl {

namespace {

bool failedUnlock(BrowserWindowState& window) {
    return window.application.sideChatAccess().error.get().has_value();
}

}  // namespace

bool WindowSideChat::available() const {
    if (!window_.application.preferences().effectiveAiFeaturesEnabled()) return false;
    auto tab = window_.selectedTab();
    return tab && !tab->isDisposed.get();
}

bool WindowSideChat::canSummarizePage() const {
    if (!available()) return false;
    auto tab = window_.selectedTab();
    if (tab->page.get() != BrowserPage::web || !tab->url.get()) return false;
    const SideChatState* chat = TabChat::existingSideChatOf(*tab);
    return !chat || !chat->busy();
}

void WindowSideChat::setVisible(bool visible) {
    auto tab = window_.selectedTab();
    if (!tab || tab->sideChatVisible.get() == visible) return;
    // The window's layout depends on the selected tab's side chat.
    tab->sideChatVisible = visible;
    window_.objectWillChange.emit();
}

void WindowSideChat::toggle() {
    auto tab = window_.selectedTab();
    if ((tab && tab->sideChatVisible.get()) || openingTask) return close();
    if (!tab || !available()) return;
    Uuid task = Uuid::make();
    openingTask = task;
    // Goes on only while this opening is still wanted for the same tab, and says so when it
    // ends on its own; a called-off opening leaves the field to whoever called it off.
    auto stillWanted = [task](BrowserWindowState& window, const std::shared_ptr<BrowserTab>& tab) {
        bool wanted = window.sideChat.openingTask == task;
        if (wanted && tab && window.selectedTab() == tab && window.sideChat.available()) return true;
        if (wanted) window.sideChat.openingTask.reset();
        return false;
    };
    bool required = window_.application.preferences().effectiveRequireSideChatPassword();
    window_.application.sideChatAccess().unlock(
        required, [weak = window_.weakHandle(), weakTab = tab->weakHandle(), stillWanted](bool unlocked) {
            auto* window = Lifetime<BrowserWindowState>::get(weak);
            if (!window) return;
            auto tab = weakTab.lock();
            if (!unlocked) {
                // A failed prompt, not one called off, shows the lock screen with its text: where
                // no password agent answers, no prompt came up to say anything.
                if (!stillWanted(*window, failedUnlock(*window) ? tab : nullptr)) return;
                window->sideChat.openingTask.reset();
                window->sideChat.setVisible(true);
                return;
            }
            if (!stillWanted(*window, tab)) return;
            TabChat::sideChatOf(*tab).captureSelection([weak, weakTab, stillWanted] {
                auto* window = Lifetime<BrowserWindowState>::get(weak);
                if (!window) return;
                auto tab = weakTab.lock();
                if (!stillWanted(*window, tab)) return;
                window->sideChat.openingTask.reset();
                window->sideChat.setVisible(true);
                window->sideChat.focusID = Uuid::make();
            });
        });
}

void WindowSideChat::summarizePage() {
    auto tab = window_.selectedTab();
    if (!tab || !canSummarizePage()) return;
    // A prompt that is already up serves the summary: the lock is left alone.
    Uuid task = Uuid::make();
    openingTask = task;
    bool required = window_.application.preferences().effectiveRequireSideChatPassword();
    window_.application.sideChatAccess().unlock(
        required, [weak = window_.weakHandle(), weakTab = tab->weakHandle(), task](bool unlocked) {
            auto* window = Lifetime<BrowserWindowState>::get(weak);
            if (!window || window->sideChat.openingTask != task) return;
            window->sideChat.openingTask.reset();
            auto tab = weakTab.lock();
            if (!unlocked && tab && window->selectedTab() == tab && failedUnlock(*window))
                return window->sideChat.setVisible(true);
            if (!unlocked || !tab || window->selectedTab() != tab || !window->sideChat.canSummarizePage())
                return;
            window->sideChat.setVisible(true);
            window->sideChat.focusID = Uuid::make();
            TabChat::sideChatOf(*tab).requestSummary();
        });
}

void WindowSideChat::cancelOpening() {
    if (!openingTask) return;
    openingTask.reset();
    SideChatAccess& access = window_.application.sideChatAccess();
    if (access.authenticating.get()) access.lock();
}

void WindowSideChat::close(BrowserTab* given) {
    auto selected = window_.selectedTab();
    BrowserTab* target = given ? given : selected.get();
    if (target && BrowserWindowState::owner(*target) != &window_) return;
    if (!given || given == selected.get()) cancelOpening();
    window_.objectWillChange.emit();
    if (target) {
        if (auto* chat = TabChat::existingSideChatOf(*target)) chat->saveChat();
        target->sideChatVisible = false;
    }
    if (target == selected.get()) window_.focusPage();
}

double WindowSideChat::reservedWidth(double available) const {
    auto tab = window_.selectedTab();
    if (!tab || !tab->sideChatVisible.get() || !this->available()) return 0;
    return sideChatReservedWidth({true, available, window_.pageLeadingInset(), window_.pageInset(),
                                  window_.split.active().has_value(), width.get()});
}

}  // namespace mirl
