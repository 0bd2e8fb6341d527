#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/base/QuietTimer.h"
#include "core/tabs/NavigationHistorySelection.h"

namespace mirl {

class BrowserTab;
class Clock;
class Desktop;

// A rectangle with its origin at the top left, in points.
struct PickerRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool operator==(const PickerRect&) const = default;
};

// Where the picker's panel goes for an anchor (both in one coordinate space with y growing
// down): centred on the anchor when `anchored` (the swipe's bubble), else 6 points below the
// anchor view, or above it when only that fits; always 8 points inside `visible`.
PickerRect historyPanelFrame(const PickerRect& anchor, bool anchored, double width, double height,
                             const PickerRect& visible);

// The sideways travel of a gesture in the picker towards dismissing it: travel back against the
// picker's direction (mostly sideways) adds up, anything else drains it.
struct NavigationPickerDismissIntent {
    static constexpr double dismissDistance = 96;
    static constexpr double dominance = 1.5;
    double retreat = 0;
    // Answers whether the picker is to be dismissed.
    bool update(bool backward, double dx, double dy);
};

// What shows the picker on screen: the bubble over the page during a swipe, then the panel that
// takes the keys. The interface layer implements it.
class HistoryPickerSurface {
public:
    virtual ~HistoryPickerSurface() = default;
    // Shows the bubble at `frame` (the page host's coordinates), taking no input; false when the
    // page is in no window.
    virtual bool showPreview(const PickerRect& frame) = 0;
    virtual void moveBubble(const PickerRect& frame) = 0;
    // The bubble's size once shown as a preview.
    virtual std::optional<PickerRect> bubbleFrame() const = 0;
    // Opens the panel at `frame` (the page host's coordinates) and gives it the keys; false
    // when the page is in no window.
    virtual bool showPanel(const PickerRect& frame) = 0;
    virtual bool panelVisible() const = 0;
    // The area the panel must stay inside, in the page host's coordinates; none when unknown.
    virtual std::optional<PickerRect> visibleFrame() const = 0;
    // The panel stops taking input; the keys go back to the page when `restoringFocus`.
    virtual void closing(bool restoringFocus) = 0;
    // Takes the bubble and the panel away for good.
    virtual void tearDown() = 0;
};

// One history picker: made by the page swipe as a preview bubble, promoted into the interactive
// panel when the gesture turns vertical, and closed for good by choosing, dismissing or any of
// the outside causes. It routes the gesture into the selection. Main thread only.
class NavigationHistoryPresenter : public std::enable_shared_from_this<NavigationHistoryPresenter> {
public:
    struct Services {
        MainQueue& queue;
        Clock& clock;
        Desktop* desktop = nullptr;
        HapticPerformer haptics;
    };
    // One scroll event that reached the picker.
    struct Wheel {
        enum class Phase { none, began, changed, ended, cancelled };
        Phase phase = Phase::none;
        bool momentum = false;
        // Touchpad deltas in points; a line-based wheel counts 4 points a line.
        bool precise = true;
        double dx = 0, dy = 0;
    };
    static constexpr double defaultWidth = 300;
    static constexpr double defaultHeight = 80;
    static constexpr std::chrono::milliseconds settleDelay{120};
    static constexpr std::chrono::milliseconds teardownDelay{180};

    static std::shared_ptr<NavigationHistoryPresenter> make(BrowserTab& tab,
                                                            std::vector<HistoryItemRef> entries,
                                                            bool backward, bool preview, Services services);
    ~NavigationHistoryPresenter();

    void setSurface(std::unique_ptr<HistoryPickerSurface> surface);
    HistoryPickerSurface* surface() const { return surface_.get(); }
    NavigationHistorySelection& selection() { return *selection_; }

    // Shows the bubble over the page at `frame`.
    void showPreview(const PickerRect& frame);
    void moveBubble(const PickerRect& frame);
    // Opens the interactive panel, centred on `anchor` when given (the bubble's frame).
    void show(std::optional<PickerRect> anchor);
    // One step of the gesture; none when the picker is closed or this step dismissed it.
    std::optional<bool> handleScroll(double dx, double dy);
    // A scroll event that reached the panel itself.
    void handleWheel(const Wheel& wheel);
    // After the gesture: the bubble stands upright and the wheel snaps onto its entry.
    void endScroll();
    // Opens the selected destination and closes.
    void choose();
    // Idempotent; the surface goes 0.18 s later, after the fade.
    void close(bool restoringFocus);

    bool closed() const { return closed_; }
    bool panelVisible() const { return !closed_ && surface_ && surface_->panelVisible(); }
    bool hasBubble() const { return surface_ && surface_->bubbleFrame().has_value(); }
    std::function<void()> onClose;

private:
    NavigationHistoryPresenter(BrowserTab& tab, std::vector<HistoryItemRef> entries, bool backward,
                               bool preview, Services services);
    void wire();
    bool reduceMotion() const;

    MainQueue& queue_;
    Clock& clock_;
    Desktop* desktop_;
    std::weak_ptr<BrowserTab> tab_;
    std::unique_ptr<NavigationHistorySelection> selection_;
    std::unique_ptr<HistoryPickerSurface> surface_;
    std::vector<sigc::connection> observations_;
    // A wheel that never reports an end settles once it rests.
    QuietTimer scrollEnd_;
    bool closed_ = false;
    NavigationPickerDismissIntent dismissIntent_;
};

}  // namespace mirl
