#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/base/Published.h"
#include "core/tabs/NavigationBubbleMotion.h"
#include "core/web/PageNavigation.h"

namespace mirl {

class BrowserTab;
class Desktop;

enum class HapticPattern { alignment, levelChange };
// Performs a haptic pattern at once; none where the machine has no haptic device.
using HapticPerformer = std::function<void(HapticPattern)>;

// The model of one history picker: one tab's destinations in one direction (nearest first),
// the selected one and how far the wheel stands from it while the user scrolls. Main thread
// only.
class NavigationHistorySelection {
public:
    // Vertical travel that moves the wheel by one entry.
    static constexpr double pointsPerEntry = 72;

    NavigationHistorySelection(std::unique_ptr<NavigationBubbleMotion> motion, std::weak_ptr<BrowserTab> tab,
                               std::vector<HistoryItemRef> entries, bool backward, bool browsing,
                               Desktop* desktop, HapticPerformer haptics);

    sigc::signal<void()> objectWillChange;
    NavigationBubbleMotion& motion() { return *motion_; }
    const NavigationBubbleMotion& motion() const { return *motion_; }
    Published<bool> browsing{objectWillChange, false};
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }
    const std::vector<HistoryItemRef>& entries() const { return entries_; }
    bool backward() const { return backward_; }
    Published<int> index{objectWillChange, 0};
    Published<double> pull{objectWillChange, 0};
    // Set by the presenter: open the selected entry; close with focus restored.
    std::function<void()> choose;
    std::function<void()> dismiss;
    bool announcedAppearance = false;
    // How the drawn position follows the next change: set by whoever changes it.
    AnimationCurve positionCurve = AnimationCurve::spring(0.24, 0.94);

    // Moves by whole entries; nothing (and no haptic) at the ends.
    void step(int delta);
    // Moves the wheel by a vertical delta in points (positive: towards the first entry); with
    // `ended` the wheel snaps back onto the selected entry. Answers whether the index changed.
    bool scroll(double delta, bool ended);
    // Where the wheel is drawn: it rests on an entry while within 0.22 of it, then eases over to
    // the midpoint between two entries.
    double displayPosition() const;
    // The level-change haptic, once.
    void announceAppearance();

    // The selected entry, none when there are no entries.
    HistoryItemRef selectedEntry() const;
    // "3 / 7" while browsing, empty otherwise.
    std::string positionLabel() const;
    // The accessible value: "3 of 7".
    std::string accessibilityValue() const;
    // "back to " or "forward to " and the entry's title, else its address.
    std::string accessibilityLabel() const;

private:
    void feedback(HapticPattern pattern);

    std::unique_ptr<NavigationBubbleMotion> motion_;
    std::weak_ptr<BrowserTab> tab_;
    std::vector<HistoryItemRef> entries_;
    bool backward_;
    Desktop* desktop_;
    HapticPerformer haptics_;
};

// Rounds halves away from zero.
double roundHalfAway(double value);

}  // namespace mirl
