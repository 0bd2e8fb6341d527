/*
 * Passes each key through up to three handlers, where the first to return true takes it. A site
 * shortcut is sent to the page and kept as pending until the page's reply or a timeout settles it;
 * if the page claims it, a second press can be armed to run the browser's command directly. Escape
 * takes one of two paths, depending on whether the selected tab has captured the pointer. Keys
 * given to the page are remembered, so that a copy handed back is not sent to it again.
 */
#include "core/tabs/PageKeyRouting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "core/tabs/BrowserTab.h"

namespace mirl {

namespace {

using namespace std::chrono_literals;

// The page's time to answer a site shortcut; after it, silence counts as not claimed.
constexpr auto pendingAnswerWait = 350ms;
constexpr auto armingWindow = 3s;
// Inclusive; the margin absorbs the rounding of event times in seconds.
constexpr double pointerReleaseInterval = 0.6 + 1e-9;
constexpr auto pointerNoticeDuration = 1s;
constexpr double replayTolerance = 0.003;
constexpr std::size_t rememberedEscapes = 32;
constexpr std::size_t rememberedForwards = 32;

bool isSiteShortcutKey(const std::string& key) {
    return key == "a" || key == "d" || key == "s" || key == "f" || key == "l" || key == "r";
}
// "a" and "d" are missing here: once the page claims them, there is no second press that brings
// the browser's command.
bool isArmableKey(const std::string& key) { return key == "s" || key == "f" || key == "l" || key == "r"; }
bool isEditingKey(const std::string& key) {
    return key == "a" || key == "c" || key == "x" || key == "v" || key == "z";
}
bool commandAlone(const ModifierKeys& m) { return m.command && !m.shift && !m.option && !m.control; }

}  // namespace

PageKeyRouting::PageKeyRouting(Window& window, Clock& clock, MainQueue& queue)
    : window_(window), clock_(clock), queue_(queue) {}

PageKeyRouting::~PageKeyRouting() {
    // Tasks already posted reach this object only through its lifetime, so ending it comes before
    // cancelling them.
    lifetime_.end();
    for (const auto& pending : pendingSiteShortcuts_) queue_.cancel(pending.task);
    if (armedExpiry_) queue_.cancel(*armedExpiry_);
}

std::string PageKeyRouting::armedNoticeText(const std::string& key, bool sidebarVisible) {
    std::string action = key == "s"   ? (sidebarVisible ? "hide the sidebar" : "show the sidebar")
                         : key == "f" ? "search this page"
                         : key == "l" ? "open the wonderbar"
                                      : "reload this page";
    std::string upper = key;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return "press Ctrl+" + upper + " again to " + action;
}

bool PageKeyRouting::route(const PageKey& key) {
    // The pointer-lock handler must come before the plain Escape route: it clears its held state
    // on every Escape release, then returns false for a release it does not own, so that the last
    // handler can deliver it.
    return handleSiteShortcut(key) || handlePointerLockEscape(key) || forwardEscapeToPage(key);
}

bool PageKeyRouting::forwarded(const PageKey& key) const {
    if (!key.identity) return false;
    // Identity alone is not enough, since an address can be reused by a later event; the time must
    // match too.
    return std::any_of(forwardedPageCommands_.begin(), forwardedPageCommands_.end(), [&](const auto& entry) {
        return entry.first == key.identity && entry.second == key.time;
    });
}

void PageKeyRouting::rememberForwarded(const PageKey& key) {
    if (!key.identity) return;
    if (forwardedPageCommands_.size() >= rememberedForwards) forwardedPageCommands_.pop_front();
    forwardedPageCommands_.emplace_back(key.identity, key.time);
}

// ---- site shortcuts ----

bool PageKeyRouting::handleSiteShortcut(const PageKey& key) {
    if (window_.onboardingVisible()) return false;
    if (!window_.pageHasFocus() || window_.hasAttachedSheet() || window_.omnibarVisible() || window_.findVisible())
        return false;
    // Keys without a character (Tab for the tab switcher, arrows, modifiers) keep their road.
    if (key.type != PageKey::Type::down || !key.modifiers.command || key.key.empty()) return false;
    // The page handed back a key it was given: a site shortcut waits for the page's answer,
    // anything else goes on to the menus.
    if (forwarded(key)) return isSiteShortcutKey(key.key);

    // Ctrl+Shift+S is not a site shortcut here, because Shift is held; it falls through to the
    // path that asks the menus first.
    if (isSiteShortcutKey(key.key) && commandAlone(key.modifiers)) {
        // Repeats of a held key are consumed, so one press makes one pending entry.
        if (key.repeat) return true;
        auto tab = window_.selectedTab();
        // Arming holds for one key in one tab and one navigation. Armed at 10 s, a press at 12.5 s
        // runs the browser's command without asking the page; one at 13.5 s is sent to the page as
        // a new press.
        if (armedSiteShortcut_ && tab && armedSiteShortcut_->key == key.key &&
            armedSiteShortcut_->tabID == tab->id &&
            armedSiteShortcut_->navigationID == tab->currentNavigation.id) {
            auto elapsed = clock_.monotonic() - armedSiteShortcut_->time;
            if (elapsed >= 0ns && elapsed <= armingWindow) {
                armedSiteShortcut_.reset();
                window_.performBrowserShortcut(key.key, key);
                return true;
            }
        }
        armedSiteShortcut_.reset();
        if (!tab) return false;
        PendingSiteShortcut pending{Uuid::make(), key.key, tab->id, tab->currentNavigation.id, key};
        // The task carries the entry's id and not its position, since other entries may be added
        // or erased before it runs.
        pending.task = queue_.postAfter(
            pendingAnswerWait,
            lifetime_.guard([id = pending.id](PageKeyRouting& self) { self.pendingExpired(id); }));
        // The entry is stored and the key remembered before sending, so a reply or a handed-back
        // copy that arrives during sendToPage is already known.
        pendingSiteShortcuts_.push_back(pending);
        rememberForwarded(key);
        window_.sendToPage(key);
        return true;
    }

    // Other Ctrl keys: the menus first, except the editing keys, which the page edits with.
    if (!(isEditingKey(key.key) && !key.modifiers.control) && window_.offerToMenus(key)) return true;
    rememberForwarded(key);
    window_.sendToPage(key);
    return true;
}

void PageKeyRouting::pendingExpired(const Uuid& id) {
    auto it = std::find_if(pendingSiteShortcuts_.begin(), pendingSiteShortcuts_.end(),
                           [&](const auto& pending) { return pending.id == id; });
    // The page's reply, or the window losing key status, has already removed the entry.
    if (it == pendingSiteShortcuts_.end()) return;
    // Copied and erased before the command runs, so the entry is gone if the command leads back
    // into this object.
    auto pending = *it;
    pendingSiteShortcuts_.erase(it);
    auto tab = window_.selectedTab();
    // If the user has since changed tab, navigated or left the window, the press is dropped rather
    // than applied to a different page.
    if (tab && tab->id == pending.tabID && tab->currentNavigation.id == pending.navigationID &&
        window_.isKeyWindow())
        window_.performBrowserShortcut(pending.key, pending.event);
}

void PageKeyRouting::handleSiteShortcutReply(const std::string& key, const Uuid& tabID, bool claimed) {
    // An answer from a tab that isn't in front leaves its press to the wait.
    auto selected = window_.selectedTab();
    if (!selected || selected->id != tabID || !isSiteShortcutKey(key)) return;
    // Entries are kept in press order, so a reply settles the oldest pending press of that key in
    // that tab.
    auto it = std::find_if(pendingSiteShortcuts_.begin(), pendingSiteShortcuts_.end(),
                           [&](const auto& pending) { return pending.key == key && pending.tabID == tabID; });
    if (it == pendingSiteShortcuts_.end()) return;
    auto pending = *it;
    pendingSiteShortcuts_.erase(it);
    queue_.cancel(pending.task);
    auto tab = window_.selectedTab();
    // After a navigation the entry is used up, but the old page's answer neither runs a command
    // nor arms one.
    if (!tab || tab->id != tabID || tab->currentNavigation.id != pending.navigationID) return;
    // A refusal runs the browser's command at once, without sitting out the rest of the wait.
    if (!claimed) {
        armedSiteShortcut_.reset();
        window_.performBrowserShortcut(key, pending.event);
        return;
    }
    if (!isArmableKey(key)) {
        armedSiteShortcut_.reset();
        return;
    }
    ArmedSiteShortcut armed{Uuid::make(), key, tabID, pending.navigationID, clock_.monotonic()};
    armedSiteShortcut_ = armed;
    if (armedExpiry_) queue_.cancel(*armedExpiry_);
    armedExpiry_ = queue_.postAfter(armingWindow, [alive = lifetime_.weak(), id = armed.id] {
        auto* self = Lifetime<PageKeyRouting>::get(alive);
        if (!self) return;
        self->armedExpiry_.reset();
        // Comparing ids keeps an expiry meant for an earlier arming from clearing a newer one.
        if (self->armedSiteShortcut_ && self->armedSiteShortcut_->id == id) self->armedSiteShortcut_.reset();
    });
    window_.postNotice(Window::Notice::shortcut, armedNoticeText(key, window_.sidebarVisible()), armingWindow);
}

// ---- Escape ----

bool PageKeyRouting::isReplayedPageEscape(const PageKey& key) const {
    if (key.time == 0) return !pageEscapeTimestamps_.empty();
    // Times less than 3 ms apart count as the same press: 10.000 matches 10.002 but not 10.004.
    return std::any_of(pageEscapeTimestamps_.begin(), pageEscapeTimestamps_.end(),
                       [&](double time) { return std::fabs(time - key.time) < replayTolerance; });
}

bool PageKeyRouting::handlePointerLockEscape(const PageKey& key) {
    if (!key.escape) return false;
    const bool down = key.type == PageKey::Type::down;
    // A replayed press is swallowed before it can touch the double-press state, or it would count
    // as the user's second press.
    if (down && isReplayedPageEscape(key)) return true;
    if (!down) {
        escapeHeld_ = false;
        // The release goes to the page that received the press, even if another tab is selected by
        // now. The weak handle covers a tab that has closed in between.
        if (auto page = escapePage_.lock()) page->forwardKeyToPointerLockedPage(true, false, key.modifiers);
        escapePage_.reset();
        // Reports whether the matching press was taken here and clears the flag for the next one.
        return std::exchange(swallowEscapeUp_, false);
    }
    auto tab = window_.selectedTab();
    const auto& m = key.modifiers;
    if (tab && tab->pointerCapturePosition.captured && !m.command && !m.option && !m.control) {
        // A first press in one tab must not pair with a second press in another.
        if (pointerEscapeTab_ != tab->id) {
            pointerEscapeFirstPress_.reset();
            pointerEscapeTab_ = tab->id;
            escapeHeld_ = false;
        }
        swallowEscapeUp_ = true;
        // Repeats never count as the second press, so holding Escape down does not release the
        // pointer.
        if (escapeHeld_ || key.repeat) {
            if (auto page = escapePage_.lock()) page->forwardKeyToPointerLockedPage(false, true, m);
            return true;
        }
        escapeHeld_ = true;
        double t = key.time;
        // Presses at 5.0 and 5.6 s release the pointer. With 5.0 and 5.7 s the second is too late
        // and becomes the new first press. A time running backwards also starts over.
        if (pointerEscapeFirstPress_ && t >= *pointerEscapeFirstPress_ &&
            t - *pointerEscapeFirstPress_ <= pointerReleaseInterval) {
            pointerEscapeFirstPress_.reset();
            tab->releasePointerLock();
            return true;
        }
        pointerEscapeFirstPress_ = t;
        escapePage_ = tab->weakHandle();
        tab->forwardKeyToPointerLockedPage(false, false, m);
        window_.postNotice(Window::Notice::pointer, "press escape again to release the cursor",
                           pointerNoticeDuration);
        return true;
    }
    // An Escape without capture, or with Ctrl, Alt or Super held, breaks the pair.
    pointerEscapeFirstPress_.reset();
    pointerEscapeTab_.reset();
    return false;
}

bool PageKeyRouting::forwardEscapeToPage(const PageKey& key) {
    if (!key.escape) return false;
    // The release follows a press the page was given, so it is consumed even when the page has
    // lost focus and can no longer be sent it.
    if (key.type == PageKey::Type::up && pageEscapeExpectsUp_) {
        pageEscapeExpectsUp_ = false;
        if (window_.pageHasFocus()) window_.sendToPage(key);
        return true;
    }
    if (key.type != PageKey::Type::down) return false;
    if (window_.hasAttachedSheet() || window_.omnibarVisible() || window_.findVisible() ||
        window_.onboardingVisible())
        return false;
    auto tab = window_.selectedTab();
    // Through route(), a captured pointer gets this far only with Ctrl, Alt or Super held; such an
    // Escape is left to the window.
    if (tab && tab->pointerCapturePosition.captured) return false;
    if (!window_.pageHasFocus()) return false;
    if (isReplayedPageEscape(key)) return true;
    if (pageEscapeTimestamps_.size() >= rememberedEscapes) pageEscapeTimestamps_.pop_front();
    pageEscapeTimestamps_.push_back(key.time);
    rememberForwarded(key);
    pageEscapeExpectsUp_ = true;
    window_.sendToPage(key);
    return true;
}

void PageKeyRouting::resignKey() {
    pageEscapeExpectsUp_ = false;
    armedSiteShortcut_.reset();
    for (const auto& pending : pendingSiteShortcuts_) queue_.cancel(pending.task);
    pendingSiteShortcuts_.clear();
    // The key-up may go to another window, so a page that still holds an Escape is sent its
    // release now.
    if (auto page = escapePage_.lock()) page->forwardKeyToPointerLockedPage(true, false, {});
    escapePage_.reset();
    escapeHeld_ = false;
    pointerEscapeFirstPress_.reset();
    // The remembered keys and Escape times are kept on purpose of matching: a copy the page hands
    // back after the window changes is still recognised.
    pointerEscapeTab_.reset();
}

}  // namespace mirl
