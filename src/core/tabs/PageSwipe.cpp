/*
 * Turns sideways scrolling over a page into going back or forward, with a preview bubble that can
 * grow into a history picker. `handleScroll` starts a swipe at the began phase, asks the page by
 * script whether it scrolls sideways itself, and sums the movement until the swipe is captured or
 * rejected. Nothing shows or navigates until the page has answered no. A vertical turn hands the
 * bubble over to `openPicker`, and `handlePickerScroll` takes the events from then on. Script
 * answers and timers arrive later, so they carry the swipe's token, which `finish` renews. One
 * picker slot is shared by all instances.
 */
#include "core/tabs/PageSwipe.h"

#include <algorithm>
#include <cmath>

#include "core/base/Clock.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabHost.h"
#include "core/web/PageNavigation.h"
#include "core/web/PageScripts.h"

namespace mirl {

namespace {

// Distances for `NavigationPullIntent`, in the units of the scroll deltas. Rearming takes longer
// travel than cancelling, so small jitter after a cancel doesn't bring the bubble back.
constexpr double retreatToCancel = 10;
constexpr double advanceToRearm = 18;

// True when the point of the page under the fingers scrolls sideways itself: a scrollable
// element, a canvas, a large drawing, an editor, a frame that scrolls; then the page keeps the
// gesture.
constexpr const char* scrollTestScript = R"(
const scrolls = (doc, x, y, depth) => {
  if (depth > 8) return true;
  const root = doc.documentElement;
  if (!root) return false;
  const scroller = doc.scrollingElement || root;
  let hit = doc.elementFromPoint(x, y);
  const seen = new Set();
  while (hit && hit.shadowRoot && !seen.has(hit.shadowRoot)) {
    seen.add(hit.shadowRoot);
    const inner = hit.shadowRoot.elementFromPoint(x, y);
    if (!inner || inner === hit) break;
    hit = inner;
  }
  const visited = new Set();
  const view = doc.defaultView;
  for (let el = hit; el && !visited.has(el); el = el.parentElement || (el.getRootNode() && el.getRootNode().host)) {
    visited.add(el);
    const tag = el.tagName.toUpperCase();
    const style = view.getComputedStyle(el);
    if (tag === 'CANVAS') return true;
    if (tag === 'SVG') { const r = el.getBoundingClientRect(); if (r.width > 160 && r.height > 100) return true; }
    if (el.getAttribute('role') === 'application' || el.isContentEditable || style.touchAction === 'none') return true;
    if (tag === 'IFRAME') {
      let inner = null;
      try { inner = el.contentDocument; } catch (e) { inner = null; }
      if (inner) {
        const box = el.getBoundingClientRect();
        const sx = box.width ? el.offsetWidth / box.width : 1, sy = box.height ? el.offsetHeight / box.height : 1;
        if (scrolls(inner, (x - box.left) * sx - el.clientLeft, (y - box.top) * sy - el.clientTop, depth + 1)) return true;
      } else if (!['hidden', 'clip'].includes(style.overflowX) && (el.getAttribute('scrolling') || '').toLowerCase() !== 'no') {
        return true;
      }
      continue;
    }
    if (el !== root && el !== scroller && ['auto', 'scroll', 'overlay'].includes(style.overflowX) &&
        el.scrollWidth > el.clientWidth + 2) return true;
  }
  const rootOverflow = view.getComputedStyle(root).overflowX;
  const overflow = rootOverflow === 'visible' && doc.body ? view.getComputedStyle(doc.body).overflowX : rootOverflow;
  if (overflow === 'hidden' || overflow === 'clip') return false;
  return scroller.scrollWidth > (root.clientWidth || view.innerWidth) + 2;
};
return scrolls(document, x, y, 0);
)";

// Shared by all `PageSwipe` objects. The slot is weak: it finds the open picker but doesn't keep
// it alive.
std::weak_ptr<NavigationHistoryPresenter>& currentPickerSlot() {
    static std::weak_ptr<NavigationHistoryPresenter> picker;
    return picker;
}

}  // namespace

// Decides whether the pull still stands. The first call fixes the direction, and a later call with
// the other one cancels. Travel back adds up across the swipe, while travel forward starts over at
// each step back. For a backward pull, deltas of -6, +5 and -4 make a retreat of 10 and cancel it;
// then +10 and +8 make 18, which clears the retreat and rearms it.
void NavigationPullIntent::update(bool backward, double dx) {
    if (!direction) direction = backward;
    if (backward != *direction) {
        cancelled = true;
        advance = 0;
        return;
    }
    const double travel = backward ? dx : -dx;
    if (travel < 0) {
        advance = 0;
        retreat += std::abs(travel);
        if (retreat >= retreatToCancel) cancelled = true;
    } else {
        advance += travel;
        if (advance >= advanceToRearm) {
            retreat = 0;
            cancelled = false;
        }
    }
}

// A picker that has closed but still has an owner counts as none.
std::shared_ptr<NavigationHistoryPresenter> PageSwipe::currentPicker() {
    auto picker = currentPickerSlot().lock();
    return picker && !picker->closed() ? picker : nullptr;
}

// The queue and the clock are kept as plain pointers, so both must outlive this object or its last
// use of them. While no factory is set, swipes still navigate, just without a bubble.
void PageSwipe::setPickers(PickerFactory factory, MainQueue& queue, Clock& clock) {
    makePicker_ = std::move(factory);
    queue_ = &queue;
    clock_ = &clock;
}

PageSwipe::~PageSwipe() { uninstall(); }

// `finish` leaves the picker, the sums and the captured and rejected marks alone, so they are
// cleared here separately.
void PageSwipe::uninstall() {
    closePicker();
    finish();
    captured_ = rejected_ = false;
    horizontal_ = vertical_ = 0;
}

void PageSwipe::finish() {
    active_ = false;
    openedHistory_ = false;
    // A new token makes a script answer or timer of the swipe just ended fail its comparison and
    // change nothing.
    token_ = Uuid::make();
    cancelHint();
    progress_ = 0;
    verticalPull_ = 0;
}

void PageSwipe::cancelHint() {
    if (hintExpansion_ && queue_) queue_->cancel(*hintExpansion_);
    hintExpansion_.reset();
    hintStartedAt_.reset();
    // The member is emptied before `close` runs, so code that closing sets off no longer finds
    // this preview here.
    if (auto preview = std::exchange(preview_, nullptr)) preview->close(false);
}

void PageSwipe::closePicker() {
    if (auto picker = std::exchange(historyPicker_, nullptr)) picker->close(true);
}

PickerRect PageSwipe::bubbleFrame(const PickerRect& view) const {
    // The width is the view's less 36, held between 92 and 300: a view 800 wide gives 300, one 200
    // wide gives 164 and one 100 wide gives 92. The bubble sits at the left edge for back and at
    // the right edge for forward, centred vertically.
    const double width = std::min(std::max(view.width - 36, 92.0), 300.0);
    const double x = backward_ ? view.x + bubbleInset : view.maxX() - width - bubbleInset;
    return {x, view.midY() - bubbleHeight / 2, width, bubbleHeight};
}

// Both lists are read together and kept for one tab; another tab's id replaces them. The returned
// reference points into that cache, so copy the list before anything can reset it.
const std::vector<HistoryItemRef>& PageSwipe::destinations(BrowserTab& tab, bool backward) {
    if (!destinations_ || destinations_->tabID != tab.id)
        destinations_ = Destinations{tab.id, tab.historyItems(true), tab.historyItems(false)};
    return backward ? destinations_->back : destinations_->forward;
}

bool PageSwipe::canGo(BrowserTab& tab, bool backward) { return !destinations(tab, backward).empty(); }

// Turns the preview into the open picker. It needs a preview with a bubble, at least one
// destination and a tab that is selected in its window; otherwise it returns false and the preview
// stays.
bool PageSwipe::openPicker(BrowserTab& tab) {
    if (!preview_ || !preview_->hasBubble()) return false;
    const auto anchor = preview_->surface()->bubbleFrame();
    auto* window = tab.store();
    if (destinations(tab, backward_).empty() || !window || !window->isSelectedTab(tab)) {
        historyPicker_.reset();
        return false;
    }
    // This must come before the slot is set: `currentPicker` reads the slot and would otherwise
    // return the new picker, which would then be closed.
    if (auto other = currentPicker()) other->close(true);
    currentPickerSlot() = preview_;
    // The callback is stored in the picker itself, so a strong pointer would keep the picker alive
    // for good. The comparison leaves the slot alone when a later picker has taken it.
    std::weak_ptr<NavigationHistoryPresenter> weak = preview_;
    preview_->onClose = [weak] {
        auto& slot = currentPickerSlot();
        if (slot.lock() == weak.lock()) slot.reset();
    };
    preview_->show(anchor);
    // Ownership moves to `historyPicker_`, so `cancelHint` no longer closes it. The pending
    // expansion is dropped too, as it was meant for the preview.
    historyPicker_ = std::exchange(preview_, nullptr);
    openedHistory_ = true;
    if (hintExpansion_ && queue_) queue_->cancel(*hintExpansion_);
    hintExpansion_.reset();
    hintStartedAt_.reset();
    return true;
}

bool PageSwipe::handlePickerScroll(const PageScroll& scroll) {
    using Phase = PageScroll::Phase;
    const bool ends = scroll.phase == Phase::ended || scroll.phase == Phase::cancelled;
    if (historyPicker_ && historyPicker_->panelVisible()) {
        // A copy keeps the picker alive during the call even if choosing or closing empties the
        // member.
        auto picker = historyPicker_;
        if (scroll.phase == Phase::began) {
            active_ = true;
            picker->endScroll();
        } else if (ends) {
            if (scroll.phase == Phase::ended)
                picker->choose();
            else
                picker->close(true);
            finish();
        } else {
            picker->handleScroll(scroll.dx, scroll.dy);
        }
        return true;
    }
    // The panel is gone but the gesture that opened it goes on: its events are still taken, and
    // its end clears `openedHistory_` so that a new swipe can start.
    if (ends) finish();
    return true;
}

void PageSwipe::applyScrollTest(std::optional<bool> scrollsSideways, const Uuid& token) {
    // An answer for an earlier swipe or no answer at all leaves `mayNavigate_` as it is, which is
    // false from the start of the swipe.
    if (token != token_ || !scrollsSideways.has_value()) return;
    mayNavigate_ = !*scrollsSideways;
}

// Without a web view nothing is asked, so this swipe can't navigate. `x` and `y` are the names the
// script reads. It looks into frames it can reach and answers true once they nest more than eight
// deep.
void PageSwipe::askPage(BrowserTab& tab, const PageScroll& scroll) {
    PageScripts* view = tab.existingWebView().get();
    if (!view) return;
    JsonValue arguments = JsonValue::object({{"x", scroll.x}, {"y", scroll.y}});
    auto alive = lifetime_.weak();
    const Uuid token = token_;
    view->callAsyncScript(scrollTestScript, arguments, ScriptWorld::client,
                          [this, alive, token](const ScriptResult& result) {
                              // The answer may come after this object is gone, so this check must
                              // precede any use of a member.
                              if (!Lifetime<PageSwipe>::get(alive)) return;
                              // Only a plain false lets the swipe navigate.
                              if (result.error || !result.value) return;
                              const bool answer = !(result.value->isBool() && !result.value->asBool());
                              applyScrollTest(answer, token);
                          });
}

// Returns true when the swipe takes the event and false when it doesn't. The order of the checks
// matters: an open picker gets its events before a began phase could start a new swipe.
bool PageSwipe::handleScroll(BrowserTab& tab, const PageScroll& scroll) {
    using Phase = PageScroll::Phase;
    if (tab.isDisposed.get()) return false;
    // A page that holds the pointer or shows an element full screen keeps its scrolls, and the
    // gesture under way stays as it was.
    if (tab.pointerCapturePosition.captured) return false;
    if (auto view = tab.existingWebView(); view && view->isInElementFullscreen()) return false;
    if (scroll.modified || tab.wheelClaimed()) {
        finish();
        captured_ = rejected_ = false;
        horizontal_ = vertical_ = 0;
        return false;
    }
    if (openedHistory_ || (historyPicker_ && historyPicker_->panelVisible()))
        return handlePickerScroll(scroll);
    if (scroll.phase == Phase::began) {
        // The destinations are read once per swipe, not on every scroll event.
        destinations_.reset();
        if (!canGo(tab, true) && !canGo(tab, false)) return false;
        // `finish` clears `active_` and makes the token, so it must run before `active_` is set
        // and before `askPage` copies the token.
        finish();
        closePicker();
        captured_ = rejected_ = false;
        horizontal_ = vertical_ = 0;
        intent_ = {};
        active_ = true;
        // Stays false until the page answers. The sums grow meanwhile, so the first event after
        // the answer already counts the whole distance.
        mayNavigate_ = false;
        askPage(tab, scroll);
    }
    if (!active_) return false;

    bool used = false;
    double pull = 0;
    bool navigate = false, navigateBack = true;
    if (rejected_) {
        used = false;
    } else if (scroll.phase == Phase::ended || scroll.phase == Phase::cancelled) {
        used = captured_;
        // The side comes from the whole sum, not from the last movement. The ending event's own
        // deltas aren't added.
        const bool back = horizontal_ >= 0;
        if (std::abs(horizontal_) >= commitDistance && captured_ && scroll.phase != Phase::cancelled &&
            canGo(tab, back)) {
            navigate = true;
            navigateBack = back;
        }
    } else {
        horizontal_ += scroll.dx;
        vertical_ += scroll.dy;
        if (!captured_) {
            // Vertical is tested first and wins a tie. A slanted pull that meets neither test
            // stays undecided and the next event decides; once rejected, the swipe stays so until
            // a new one begins.
            if (std::abs(vertical_) > startDistance && std::abs(vertical_) >= std::abs(horizontal_))
                rejected_ = true;
            else if (std::abs(horizontal_) > startDistance &&
                     std::abs(horizontal_) > dominance * std::abs(vertical_))
                captured_ = true;
        }
        if (captured_) {
            used = true;
            // The sign flips here: a negative pull means back. Without a destination on that side
            // the pull stays 0, though the event still counts as used.
            if (canGo(tab, horizontal_ >= 0)) pull = std::clamp(-horizontal_, -pullLimit, pullLimit);
        }
    }

    if (scroll.phase == Phase::ended || scroll.phase == Phase::cancelled) {
        if (auto picker = std::exchange(historyPicker_, nullptr)) {
            if (scroll.phase == Phase::ended)
                picker->choose();
            else
                picker->close(true);
        }
        // Pulling back far enough cancels the navigation, but `answer` doesn't look at that: the
        // event is still reported as taken.
        const bool goes = mayNavigate_ && !intent_.cancelled && navigate && !openedHistory_;
        const bool answer = used && mayNavigate_;
        // The list is copied, and `finish` runs before the tab navigates, so the bubble and its
        // timer are gone by the time the tab moves.
        const auto items = goes ? destinations(tab, navigateBack) : std::vector<HistoryItemRef>{};
        finish();
        if (goes) {
            if (!items.empty()) tab.goToHistoryItem(items.front());
        }
        return answer;
    }
    if (!mayNavigate_ || !used) return false;
    // Turning vertical while the bubble shows opens the picker from it.
    if (preview_ && std::abs(scroll.dy) > std::abs(scroll.dx)) {
        verticalPull_ += scroll.dy;
        if (std::abs(verticalPull_) >= startDistance && openPicker(tab)) {
            // Hands over the vertical distance summed before the picker opened, so that movement
            // isn't lost.
            historyPicker_->handleScroll(0, verticalPull_);
            verticalPull_ = 0;
        }
        return true;
    }
    // A sideways event starts the vertical sum over.
    verticalPull_ = 0;
    // The side may change only while no bubble shows; a visible one keeps its side.
    if (pull != 0 && !preview_) backward_ = pull < 0;
    intent_.update(backward_, scroll.dx);
    // Only the bubble goes. `active_`, `captured_` and the sums stay, so pulling on can rearm the
    // intent and make a new bubble; `finish` here would end the swipe.
    if (intent_.cancelled) {
        closePicker();
        openedHistory_ = false;
        cancelHint();
        progress_ = 0;
        return true;
    }
    if (pull == 0) {
        progress_ = 0;
        return true;
    }
    // Runs from 0 to 1; a pull of half the limit gives 0.5.
    progress_ = std::min(std::abs(pull) / pullLimit, 1.0);
    const PickerRect frame = bubbleFrame(scroll.viewFrame);
    if (!preview_ && makePicker_) {
        auto entries = destinations(tab, backward_);
        if (entries.empty()) return true;
        preview_ = makePicker_(tab, std::move(entries), backward_, true);
        // Without a preview the swipe goes on, and the next event tries the factory again.
        if (!preview_) return true;
        hintStartedAt_ = clock_->monotonic();
        preview_->showPreview(frame);
        auto alive = lifetime_.weak();
        std::weak_ptr<NavigationHistoryPresenter> shown = preview_;
        // The timer expands the bubble while the fingers rest and no events come. By then the
        // swipe may have ended or the bubble been replaced, so owner, token and preview are all
        // compared again.
        hintExpansion_ = queue_->postAfter(hintDelay, [this, alive, shown, token = token_] {
            if (!Lifetime<PageSwipe>::get(alive)) return;
            hintExpansion_.reset();
            auto preview = shown.lock();
            if (!active_ || token != token_ || !preview || preview != preview_ || intent_.cancelled) return;
            if (progress_ > 0) preview->selection().motion().expand();
        });
    }
    // Does the same from the event side when the delay has passed. The start time isn't cleared,
    // so `expand` is called again on later events.
    if (hintStartedAt_ && clock_->monotonic() - *hintStartedAt_ >= hintDelay && progress_ > 0 && preview_)
        preview_->selection().motion().expand();
    if (preview_) {
        preview_->selection().motion().nudge(scroll.dx);
        preview_->moveBubble(frame);
    }
    return true;
}

}  // namespace mirl
