#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class OmnibarState;
class TabListState;
class WindowContext;

// A row of the sidebar that can carry a hover card, as the card's controller sees it. The row
// view implements it and dismisses its own card when it goes away.
class TabHoverAnchor {
public:
    virtual ~TabHoverAnchor() = default;
    // The row shows on screen in the window that has the keyboard.
    virtual bool isShowable() const = 0;
    // The pointer rests on the row.
    virtual bool pointerInside() const = 0;
};

// The hover card of a window's sidebar rows: when the pointer rests on a tab or group row for
// half a second a card comes up beside it; it stays while the pointer is on the row or the
// card (or a menu opened from the card) and goes 0.2 s after the pointer left both. Every
// step checks again that the card may still show.
class TabHoverController {
public:
    static constexpr std::chrono::milliseconds showDelay{500};
    static constexpr std::chrono::milliseconds hideDelay{200};
    static constexpr std::chrono::milliseconds watchInterval{80};

    // What a card shows: a tab, or a group.
    struct Target {
        std::optional<Uuid> tabID;
        std::optional<Uuid> groupID;
        bool operator==(const Target&) const = default;
    };

    // What the controller asks of the window's sidebar.
    struct Hooks {
        // The window's tab of that id among its tabs, its tab list's rows and its pins.
        std::function<std::shared_ptr<BrowserTab>(const Uuid&)> findTab;
        // The sidebar shows the group for the selected profile.
        std::function<bool(const Uuid&)> showsGroup;
    };

    // `omnibar` and `tabList` are the window's: a card does not show while the address bar is
    // open or a row is dragged or renamed.
    TabHoverController(WindowContext& window, const OmnibarState& omnibar, const TabListState& tabList,
                       Hooks hooks)
        : window_(window), omnibar_(omnibar), tabList_(tabList), hooks_(std::move(hooks)) {}
    ~TabHoverController();
    TabHoverController(const TabHoverController&) = delete;
    TabHoverController& operator=(const TabHoverController&) = delete;

    // The card on screen and the row it stands beside; none while hidden.
    Published<std::optional<Target>> shown;
    TabHoverAnchor* shownAnchor() const { return shown.get() ? anchor_ : nullptr; }

    void hoverBegan(TabHoverAnchor& anchor, const Target& target);
    // A press on a row: its card goes (or never comes), and the row shows none until the pointer
    // has left it.
    void rowPressed(TabHoverAnchor& anchor);
    // The pointer left a row (given) or the card (none).
    void scheduleHide(TabHoverAnchor* anchor);
    // Hides the card now; with an anchor, only when that row's card is the current one.
    void dismiss(TabHoverAnchor* anchor = nullptr);
    // The card view reports the pointer entering and leaving it.
    void cardHovered(bool inside);
    // A menu opened from the card keeps it up until the menu closes.
    void menuTracking(bool open);
    bool tracksMenu() const { return trackingMenu_; }
    bool canShow() const;
    // A card waits to come.
    bool showScheduled() const { return pending_.has_value(); }
    bool pointerInside() const;
    // Runs the scheduled show; the queue calls it after the delay.
    void show();

private:
    MainQueue& queue() const;
    void cancel(std::optional<MainQueue::TaskID>& task);
    void watch();
    // The pointer is on the row or on the card shown.
    bool pointerOnRowOrCard() const;

    WindowContext& window_;
    const OmnibarState& omnibar_;
    const TabListState& tabList_;
    Hooks hooks_;
    TabHoverAnchor* anchor_ = nullptr;
    // The row pressed last, while the pointer has not left it; only compared, never followed.
    const TabHoverAnchor* pressed_ = nullptr;
    std::optional<Target> target_;
    std::weak_ptr<BrowserTab> tab_;
    bool pointerOnCard_ = false;
    bool trackingMenu_ = false;
    std::optional<MainQueue::TaskID> pending_, hiding_, watch_;
    Lifetime<TabHoverController> lifetime_{this};
};

}  // namespace mirl
