#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "core/tabs/NavigationHistoryPresenter.h"

namespace mirl {

class BrowserTab;

// One precise (touchpad) scroll event over a page. GTK reports the start and the end of a
// touchpad scroll but no momentum, so a swipe ends with the scroll.
struct PageScroll {
    enum class Phase { began, changed, ended, cancelled };
    Phase phase = Phase::changed;
    // Positive `dx` is a swipe to the right: back with natural scrolling.
    double dx = 0;
    double dy = 0;
    // Shift, Ctrl, Alt or Super held: the page scrolls.
    bool modified = false;
    // Where the fingers are, in page (CSS) pixels.
    double x = 0;
    double y = 0;
    // The page's frame in the coordinates of the widget that holds it: the bubble sits beside it.
    PickerRect viewFrame;
};

// How far a pull has gone against its first direction, and whether it is cancelled.
struct NavigationPullIntent {
    std::optional<bool> direction;
    double retreat = 0;
    double advance = 0;
    bool cancelled = false;

    void update(bool backward, double dx);
};

// A two-finger sideways swipe over the selected tab's page goes back or forward once the
// fingers lift after enough travel, unless the page scrolls sideways where the fingers are
// (the page answers that at the start of every swipe). Lives on the main thread.
class PageSwipe {
public:
    static constexpr double startDistance = 12;
    static constexpr double dominance = 2;
    static constexpr double commitDistance = 57.12;
    static constexpr double pullLimit = 136;

    static constexpr double bubbleInset = 6;
    static constexpr double bubbleHeight = 80;
    static constexpr std::chrono::milliseconds hintDelay{160};

    // Makes a picker for a tab's destinations, with its surface; none where nothing can show one.
    using PickerFactory = std::function<std::shared_ptr<NavigationHistoryPresenter>(
        BrowserTab& tab, std::vector<HistoryItemRef> entries, bool backward, bool preview)>;
    // Lets the swipe show its destination bubble and open the picker from it; the queue and clock
    // time the bubble's growth.
    void setPickers(PickerFactory factory, MainQueue& queue, Clock& clock);
    ~PageSwipe();

    // Handles one scroll over `tab`'s page; true when the swipe used it (the page must not
    // scroll), false when it goes on to the page.
    bool handleScroll(BrowserTab& tab, const PageScroll& scroll);
    // The page's answer whether the point scrolls sideways, for the swipe that asked (`token`).
    void applyScrollTest(std::optional<bool> scrollsSideways, const Uuid& token);
    void finish();

    // 0...1: how far the pull has gone; and its direction.
    double progress() const { return progress_; }
    bool backward() const { return backward_; }
    bool active() const { return active_; }
    NavigationHistoryPresenter* preview() const { return preview_.get(); }
    NavigationHistoryPresenter* historyPicker() const { return historyPicker_.get(); }
    // The one picker a swipe opened in the whole application, while it is open.
    static std::shared_ptr<NavigationHistoryPresenter> currentPicker();
    // Closes everything, as when the page leaves its window.
    void uninstall();
    const Uuid& token() const { return token_; }

private:
    // Where the tab can go back and forward, as read at the start of the swipe.
    const std::vector<HistoryItemRef>& destinations(BrowserTab& tab, bool backward);
    bool canGo(BrowserTab& tab, bool backward);
    void askPage(BrowserTab& tab, const PageScroll& scroll);
    void cancelHint();
    void closePicker();
    bool openPicker(BrowserTab& tab);
    bool handlePickerScroll(const PageScroll& scroll);
    PickerRect bubbleFrame(const PickerRect& view) const;

    struct Destinations {
        Uuid tabID;
        std::vector<HistoryItemRef> back, forward;
    };
    std::optional<Destinations> destinations_;
    bool active_ = false;
    bool mayNavigate_ = false;
    bool captured_ = false;
    bool rejected_ = false;
    double horizontal_ = 0;
    double vertical_ = 0;
    NavigationPullIntent intent_;
    Uuid token_ = Uuid::make();
    double progress_ = 0;
    bool backward_ = true;
    bool openedHistory_ = false;
    double verticalPull_ = 0;
    std::optional<std::chrono::nanoseconds> hintStartedAt_;
    std::optional<MainQueue::TaskID> hintExpansion_;
    std::shared_ptr<NavigationHistoryPresenter> preview_;
    std::shared_ptr<NavigationHistoryPresenter> historyPicker_;
    PickerFactory makePicker_;
    MainQueue* queue_ = nullptr;
    Clock* clock_ = nullptr;
    Lifetime<PageSwipe> lifetime_{this};
};

}  // namespace mirl
