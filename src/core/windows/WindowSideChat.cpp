/*
 * Opens, closes and asks for summaries in the selected tab's side chat. Visibility is kept on the
 * tab, while the window holds the id of one pending opening. Toggling and summarizing store a
 * fresh id, go through the application's lock, and show the chat from its callback only if that id
 * is still stored and the same tab is still selected. Replacing or clearing the id therefore calls
 * off the earlier attempt.
 */
#include "core/windows/WindowSideChat.h"

#include "core/ai/SideChatAccess.h"
#include "core/ai/SideChatState.h"
#include "core/ai/tab/TabChat.h"
#include "core/base/Lifetime.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/SideChatColumn.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowSplit.h"

namespace mirl {

namespace {

bool failedUnlock(const WindowContext& window) {
    return window.application.sideChatAccess().error.get().has_value();
}

// The side chat of a window that is still there: it lives as long as its window.
WindowSideChat* alive(WindowSideChat* chat, const std::weak_ptr<BrowserWindowState*>& window) {
    return Lifetime<BrowserWindowState>::get(window) ? chat : nullptr;
}

}  // namespace

bool WindowSideChat::available() const {
    if (!window_.application.preferences().effectiveAiFeaturesEnabled()) return false;
    auto tab = window_.selectedTab();
    return tab && !tab->isDisposed.get();
}

bool WindowSideChat::canSummarizePage() const {
    // Must come first: it is what guarantees that the tab read below is not null.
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
    // A press while an opening still waits counts as closing, so a second press calls off the
    // first.
    if ((tab && tab->sideChatVisible.get()) || openingTask) return close();
    if (!tab || !available()) return;
    Uuid task = Uuid::make();
    openingTask = task;
    // Goes on only while this opening is still wanted for the same tab, and says so when it
    // ends on its own; a called-off opening leaves the field to whoever called it off.
    auto stillWanted = [task](WindowSideChat& chat, const std::shared_ptr<BrowserTab>& tab) {
        bool wanted = chat.openingTask == task;
        if (wanted && tab && chat.window_.selectedTab() == tab && chat.available()) return true;
        // An id left behind here would make the next toggle close instead of open.
        if (wanted) chat.openingTask.reset();
        return false;
    };
    bool required = window_.application.preferences().effectiveRequireSideChatPassword();
    window_.application.sideChatAccess().unlock(
        required,
        [this, weak = window_.weakHandle(), weakTab = tab->weakHandle(), stillWanted](bool unlocked) {
            auto* chat = alive(this, weak);
            if (!chat) return;
            auto tab = weakTab.lock();
            // For a refusal without an error a null tab goes into the check, which then fails and
            // clears the id, so nothing is shown.
            if (!unlocked) {
                // A failed prompt, not one called off, shows the lock screen with its text: where
                // no password agent answers, no prompt came up to say anything.
                if (!stillWanted(*chat, failedUnlock(chat->window_) ? tab : nullptr)) return;
                chat->openingTask.reset();
                chat->setVisible(true);
                return;
            }
            if (!stillWanted(*chat, tab)) return;
            // The selection is captured before the chat shows and its composer takes the focus.
            // The capture may finish later, so the window, the tab and the id are checked again.
            TabChat::sideChatOf(*tab).captureSelection([this, weak, weakTab, stillWanted] {
                auto* chat = alive(this, weak);
                if (!chat) return;
                auto tab = weakTab.lock();
                if (!stillWanted(*chat, tab)) return;
                chat->openingTask.reset();
                chat->setVisible(true);
                chat->focusID = Uuid::make();
            });
        });
}

void WindowSideChat::summarizePage() {
    auto tab = window_.selectedTab();
    if (!tab || !canSummarizePage()) return;
    // A prompt that is already up serves the summary: the lock is left alone.
    Uuid task = Uuid::make();
    // Overwriting the id makes a waiting toggle stale, so only the summary acts when the lock
    // answers.
    openingTask = task;
    bool required = window_.application.preferences().effectiveRequireSideChatPassword();
    window_.application.sideChatAccess().unlock(
        required, [this, weak = window_.weakHandle(), weakTab = tab->weakHandle(), task](bool unlocked) {
            auto* chat = alive(this, weak);
            if (!chat || chat->openingTask != task) return;
            // Cleared before the outcomes are told apart, so a refused or outdated summary leaves
            // no opening pending.
            chat->openingTask.reset();
            auto tab = weakTab.lock();
            const auto& window = chat->window_;
            if (!unlocked && tab && window.selectedTab() == tab && failedUnlock(window))
                return chat->setVisible(true);
            // The page may have changed or the chat become busy while the prompt was up, so the
            // full check is repeated.
            if (!unlocked || !tab || window.selectedTab() != tab || !chat->canSummarizePage()) return;
            chat->setVisible(true);
            chat->focusID = Uuid::make();
            TabChat::sideChatOf(*tab).requestSummary();
        });
}

void WindowSideChat::cancelOpening() {
    if (!openingTask) return;
    // Cleared before the lock is told, so a callback that runs at once finds its id gone and shows
    // nothing.
    openingTask.reset();
    SideChatAccess& access = window_.application.sideChatAccess();
    if (access.authenticating.get()) access.lock();
}

void WindowSideChat::close(BrowserTab* given) {
    auto selected = window_.selectedTab();
    BrowserTab* target = given ? given : selected.get();
    if (target && !window_.showsTab(*target)) return;
    // Closing another tab's chat leaves a pending opening alone, since that belongs to the
    // selected tab.
    if (!given || given == selected.get()) cancelOpening();
    window_.objectWillChange.emit();
    if (target) {
        if (auto* chat = TabChat::existingSideChatOf(*target)) chat->saveChat();
        target->sideChatVisible = false;
    }
    // This also holds when no tab is selected, as both pointers are null then.
    if (target == selected.get()) hooks_.focusPage();
}

double WindowSideChat::reservedWidth(double available) const {
    auto tab = window_.selectedTab();
    // The parameter hides the method of the same name, hence the explicit this.
    if (!tab || !tab->sideChatVisible.get() || !this->available()) return 0;
    const auto& preferences = window_.application.preferences();
    return sideChatReservedWidth({true, available, sidebar_.pageLeadingInset(preferences),
                                  sidebar_.pageInset(preferences), split_.active().has_value(), width.get()});
}

}  // namespace mirl
