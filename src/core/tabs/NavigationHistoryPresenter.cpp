/*
 * Carries the history picker from its preview through scrolling to a choice or dismissal. make()
 * builds and wires it, and setSurface() must come before showPreview(), moveBubble() or show() can
 * have an effect. Scroll input feeds the bubble's motion, the dismiss gesture and the selection,
 * in that order. Every way out goes through close(), which sets closed_; input and display calls
 * after that do nothing, while the object lives on until the fade has ended.
 */
#include "core/tabs/NavigationHistoryPresenter.h"

#include <algorithm>
#include <cmath>

#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"

namespace mirl {

namespace {

constexpr double panelGap = 6;
constexpr double screenMargin = 8;

}  // namespace

PickerRect historyPanelFrame(const PickerRect& anchor, bool anchored, double width, double height,
                             const PickerRect& visible) {
    // A given anchor has the panel centred on it; otherwise the panel starts 6 points below. For
    // an unanchored panel 56 high, an anchor from 644 to 700 and a visible area ending at 740, the
    // bottom would be 762, past the limit of 732, so the panel moves up to 582 if there is room.
    double y = anchored ? anchor.midY() - height / 2 : anchor.maxY() + panelGap;
    // Below the anchor does not fit, above it does: the panel goes above.
    if (y + height > visible.maxY() - screenMargin &&
        anchor.y - panelGap - height >= visible.y + screenMargin)
        y = anchor.y - panelGap - height;
    double x = anchor.midX() - width / 2;
    // The outer max wins when the panel is wider than the visible area: the left margin is kept
    // and the right side runs over. The line for y treats the top the same way.
    x = std::max(visible.x + screenMargin, std::min(x, visible.maxX() - width - screenMargin));
    y = std::max(visible.y + screenMargin, std::min(y, visible.maxY() - height - screenMargin));
    return {x, y, width, height};
}

bool NavigationPickerDismissIntent::update(bool backward, double dx, double dy) {
    // A bad step is ignored and leaves the distance gathered so far as it is.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    // Positive f is movement in the dismissing direction: left for the back picker, right for the
    // forward one. Only clearly sideways steps add up. A step the other way takes off its larger
    // component, so 30 gathered points fall to 18 after f = -12 with dy = 5; a slanted step in the
    // dismissing direction takes off only its vertical part.
    const double f = backward ? -dx : dx;
    if (f > 0 && std::abs(dx) > dominance * std::abs(dy))
        retreat += f;
    else
        retreat = std::max(0.0, retreat - (f <= 0 ? std::max(std::abs(dy), std::abs(dx)) : std::abs(dy)));
    return retreat >= dismissDistance;
}

std::shared_ptr<NavigationHistoryPresenter> NavigationHistoryPresenter::make(
    BrowserTab& tab, std::vector<HistoryItemRef> entries, bool backward, bool preview, Services services) {
    std::shared_ptr<NavigationHistoryPresenter> presenter(
        new NavigationHistoryPresenter(tab, std::move(entries), backward, preview, std::move(services)));
    // Wiring needs weak_from_this(), which yields nothing until a shared_ptr owns the object, so
    // it cannot be done in the constructor.
    presenter->wire();
    return presenter;
}

NavigationHistoryPresenter::NavigationHistoryPresenter(BrowserTab& tab, std::vector<HistoryItemRef> entries,
                                                       bool backward, bool preview, Services services)
    : queue_(services.queue),
      clock_(services.clock),
      desktop_(services.desktop),
      tab_(tab.weakHandle()),
      scrollEnd_(queue_, settleDelay, [this] { endScroll(); }) {
    auto motion = std::make_unique<NavigationBubbleMotion>(
        clock_, [desktop = desktop_] { return desktop && desktop->reduceMotion; });
    selection_ =
        std::make_unique<NavigationHistorySelection>(std::move(motion), tab_, std::move(entries), backward,
                                                     !preview, desktop_, std::move(services.haptics));
    // This comes before wire() sets its onExpand, so that callback does not run for a picker
    // opened without a preview; show() announces it once the panel is visible.
    if (!preview) selection_->motion().expand();
}

NavigationHistoryPresenter::~NavigationHistoryPresenter() {
    for (auto& connection : observations_) connection.disconnect();
}

bool NavigationHistoryPresenter::reduceMotion() const { return desktop_ && desktop_->reduceMotion; }

void NavigationHistoryPresenter::wire() {
    // The presenter owns the selection that stores these callbacks, so a strong reference in them
    // would keep both alive forever.
    std::weak_ptr<NavigationHistoryPresenter> weak = weak_from_this();
    auto* selection = selection_.get();
    // The bare pointer is sound because the motion belongs to the selection and ends with it.
    selection->motion().onExpand = [selection] { selection->announceAppearance(); };
    selection->choose = [weak] {
        if (auto self = weak.lock()) self->choose();
    };
    selection->dismiss = [weak] {
        if (auto self = weak.lock()) self->close(true);
    };
    auto tab = tab_.lock();
    if (!tab) return;
    observations_.push_back(tab->isDisposed.changed().connect([weak, tab = tab_] {
        auto self = weak.lock();
        auto live = tab.lock();
        if (self && (!live || live->isDisposed.get())) self->close(false);
    }));
    auto* window = tab->store();
    if (auto* willChange = window ? window->windowWillChange() : nullptr) {
        observations_.push_back(willChange->connect([this, weak] {
            // Look on the next turn, once the window's whole change has landed.
            queue_.post([weak] {
                auto self = weak.lock();
                if (!self) return;
                // A window that has gone detached its tabs first.
                auto tab = self->tab_.lock();
                if (!tab) {
                    self->close(false);
                } else if (auto* window = tab->store(); window && !window->isSelectedTab(*tab)) {
                    self->close(false);
                }
            });
        }));
    }
}

void NavigationHistoryPresenter::setSurface(std::unique_ptr<HistoryPickerSurface> surface) {
    surface_ = std::move(surface);
}

void NavigationHistoryPresenter::showPreview(const PickerRect& frame) {
    if (closed_ || !surface_) return;
    surface_->showPreview(frame);
}

void NavigationHistoryPresenter::moveBubble(const PickerRect& frame) {
    // Once the panel is up, the bubble's own placement no longer applies.
    if (closed_ || !surface_ || surface_->panelVisible()) return;
    surface_->moveBubble(frame);
}

void NavigationHistoryPresenter::show(std::optional<PickerRect> anchor) {
    if (closed_ || !surface_) return;
    const auto bubble = surface_->bubbleFrame();
    const double width = bubble ? bubble->width : defaultWidth;
    const double height = bubble ? bubble->height : defaultHeight;
    // Falling back to the bubble's frame is not the same as passing it as the anchor: the panel
    // then goes below or above the bubble instead of being centred on it.
    const PickerRect anchorRect = anchor.value_or(bubble.value_or(PickerRect{}));
    const PickerRect visible = surface_->visibleFrame().value_or(anchorRect);
    const auto frame = historyPanelFrame(anchorRect, anchor.has_value(), width, height, visible);
    selection_->browsing.setIfChanged(true);
    selection_->motion().expand();
    if (!surface_->showPanel(frame)) return;
    if (desktop_) {
        std::weak_ptr<NavigationHistoryPresenter> weak = weak_from_this();
        observations_.push_back(desktop_->applicationDidResignActive.connect([weak] {
            if (auto self = weak.lock()) self->close(false);
        }));
    }
    if (surface_->panelVisible()) selection_->announceAppearance();
}

// An empty result means the picker is closed, either already or by this very step; otherwise the
// selection's own answer is returned.
std::optional<bool> NavigationHistoryPresenter::handleScroll(double dx, double dy) {
    if (closed_) return std::nullopt;
    selection_->motion().nudge(dx);
    // Tested before the selection scrolls, so the step that completes the dismiss gesture does not
    // also move the wheel.
    if (dismissIntent_.update(selection_->backward(), dx, dy)) {
        close(true);
        return std::nullopt;
    }
    selection_->positionCurve =
        reduceMotion() ? AnimationCurve::immediate() : AnimationCurve::spring(0.16, 1);
    return selection_->scroll(dy, false);
}

void NavigationHistoryPresenter::handleWheel(const Wheel& wheel) {
    // Momentum after the fingers lift is dropped, so the wheel does not run on past the entry the
    // user stopped at.
    if (closed_ || wheel.momentum) return;
    scrollEnd_.cancel();
    if (wheel.phase == Wheel::Phase::ended || wheel.phase == Wheel::Phase::cancelled) {
        endScroll();
        return;
    }
    // Coarse wheel steps are enlarged: a dy of 1 scrolls by 4, while precise devices keep their
    // own distances.
    const double scale = wheel.precise ? 1 : 4;
    handleScroll(wheel.dx * scale, wheel.dy * scale);
    // Events without a phase bring no end of their own, so a pause in them ends the gesture. The
    // step just handled may have closed the picker, and close() has then already cancelled this
    // timer.
    if (!closed_ && wheel.phase == Wheel::Phase::none) scrollEnd_.restart();
}

void NavigationHistoryPresenter::endScroll() {
    if (closed_) return;
    // Sideways travel must not carry over, or several small gestures would together dismiss the
    // picker.
    dismissIntent_ = {};
    selection_->motion().settle();
    selection_->positionCurve =
        reduceMotion() ? AnimationCurve::immediate() : AnimationCurve::spring(0.24, 0.94);
    // No distance, only the end of the gesture, passed on after the slower settling curve is in
    // place.
    selection_->scroll(0, true);
}

void NavigationHistoryPresenter::choose() {
    if (closed_) return;
    if (auto tab = tab_.lock()) {
        // With the tab gone or nothing selected there is no navigation, but the picker still
        // closes.
        if (auto entry = selection_->selectedEntry()) tab->goToHistoryItem(entry);
    }
    close(true);
}

void NavigationHistoryPresenter::close(bool restoringFocus) {
    if (closed_) return;
    // Set before anything else is called, so a surface or onClose callback that calls close()
    // again returns at once.
    closed_ = true;
    scrollEnd_.cancel();
    for (auto& connection : observations_) connection.disconnect();
    observations_.clear();
    selection_->choose = nullptr;
    selection_->dismiss = nullptr;
    selection_->motion().dismiss();
    if (surface_) surface_->closing(restoringFocus);
    // The member is emptied before the call, so the callback cannot run a second time.
    if (auto callback = std::exchange(onClose, nullptr)) callback();
    // Kept alive through the fade, then taken away.
    queue_.postAfter(teardownDelay, [self = shared_from_this()] {
        if (self->surface_) self->surface_->tearDown();
    });
}

}  // namespace mirl
