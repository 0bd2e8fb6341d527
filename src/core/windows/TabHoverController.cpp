#include "core/windows/TabHoverController.h"

#include "core/omnibar/OmnibarState.h"
#include "core/sidebar/TabListState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowContext.h"

namespace mirl {

TabHoverController::~TabHoverController() {
    for (auto* task : {&pending_, &hiding_, &watch_})
        if (*task) window_.application.environment().mainQueue.cancel(**task);
}

MainQueue& TabHoverController::queue() const { return window_.application.environment().mainQueue; }

void TabHoverController::cancel(std::optional<MainQueue::TaskID>& task) {
    if (task) queue().cancel(*task);
    task.reset();
}

void TabHoverController::hoverBegan(TabHoverAnchor& anchor, const Target& target) {
    if (&anchor == pressed_) return;
    if (!anchor.isShowable() || !anchor.pointerInside()) return;
    cancel(hiding_);
    if (anchor_ == &anchor && shown.get()) return;
    dismiss();
    anchor_ = &anchor;
    target_ = target;
    // Found once here, so that the checks while the card shows are cheap.
    if (target.tabID) tab_ = hooks_.findTab(*target.tabID);
    pending_ = queue().postAfter(showDelay, lifetime_.guard([](TabHoverController& self) {
        self.pending_.reset();
        self.show();
    }));
}

bool TabHoverController::canShow() const {
    if (!anchor_ || !target_ || !anchor_->isShowable()) return false;
    // A menu open from the card holds the keyboard, so the window does not count as the key
    // window while it is up; the card stays with its menu.
    if (auto* native = window_.nativeWindow();
        native && ((!native->isKeyWindow() && !trackingMenu_) || native->hasAttachedSheet()))
        return false;
    if (omnibar_.visible.get() || tabList_.editingGroupID.get() || tabList_.draggedTabID.get() ||
        tabList_.draggedFolderID.get())
        return false;
    if (target_->tabID) {
        auto tab = tab_.lock();
        return tab && !tab->isDisposed.get() && tab->profileID == window_.selectedProfileID.get();
    }
    return target_->groupID && hooks_.showsGroup(*target_->groupID);
}

bool TabHoverController::pointerInside() const { return canShow() && pointerOnRowOrCard(); }

bool TabHoverController::pointerOnRowOrCard() const {
    return anchor_->pointerInside() || (shown.get() && pointerOnCard_);
}

void TabHoverController::show() {
    if (!canShow() || !anchor_->pointerInside()) return;
    pointerOnCard_ = false;
    shown = target_;
    watch();
}

void TabHoverController::watch() {
    cancel(watch_);
    watch_ = queue().postAfter(watchInterval, lifetime_.guard([](TabHoverController& self) {
        self.watch_.reset();
        if (!self.shown.get()) return;
        if (!self.canShow()) return self.dismiss();
        if (self.pointerOnRowOrCard())
            self.cancel(self.hiding_);
        else if (!self.hiding_)
            self.scheduleHide(nullptr);
        self.watch();
    }));
}

void TabHoverController::rowPressed(TabHoverAnchor& anchor) {
    pressed_ = &anchor;
    dismiss();
}

void TabHoverController::scheduleHide(TabHoverAnchor* anchor) {
    if (anchor && anchor == pressed_) pressed_ = nullptr;
    if (anchor && anchor != anchor_) return;
    if (pointerInside()) return cancel(hiding_);
    cancel(pending_);
    if (hiding_) return;
    hiding_ = queue().postAfter(hideDelay, lifetime_.guard([](TabHoverController& self) {
        self.hiding_.reset();
        if (self.trackingMenu_) return;
        if (!self.pointerInside()) self.dismiss();
    }));
}

void TabHoverController::cardHovered(bool inside) {
    pointerOnCard_ = inside;
    if (inside)
        cancel(hiding_);
    else
        scheduleHide(nullptr);
}

void TabHoverController::menuTracking(bool open) {
    if (open) {
        // Opened from the card, so the pointer is on it, whatever the crossings that the menu's
        // grab reports (the card hears the pointer leave as the menu comes up).
        if (!shown.get()) return;
        trackingMenu_ = true;
        cancel(hiding_);
        return;
    }
    if (!trackingMenu_) return;
    trackingMenu_ = false;
    scheduleHide(nullptr);
}

void TabHoverController::dismiss(TabHoverAnchor* anchor) {
    // A row that goes is no longer the pressed one either.
    if (anchor && anchor == pressed_) pressed_ = nullptr;
    if (anchor && anchor != anchor_) return;
    cancel(pending_);
    cancel(hiding_);
    cancel(watch_);
    trackingMenu_ = false;
    pointerOnCard_ = false;
    anchor_ = nullptr;
    target_.reset();
    tab_.reset();
    if (shown.get()) shown = std::nullopt;
}

}  // namespace mirl
