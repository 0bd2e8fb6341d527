#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/RgbaColor.h"
#include "core/base/Uuid.h"
#include "core/sidebar/TabRowLook.h"

namespace mirl {

class BrowserTab;
class TabStrip;
class Url;
class WindowContext;

// A key event as the switcher reads it: the key symbol (lower-cased) and the modifiers held.
struct SwitcherKey {
    enum class Type { down, up, modifiers };
    Type type = Type::down;
    unsigned key = 0;
    bool control = false;
    bool shift = false;
    // Alt or Super.
    bool other = false;
};

// The Control-Tab switcher of one window: Control-Tab and Control-Shift-Tab walk a highlight
// through the window's tabs, letting go of Control selects the highlighted tab, Escape cancels
// and Control-W closes the highlighted tab while the overlay shows. The overlay comes up only
// when Control is held for a moment; a quick Control-Tab just switches.
class TabSwitcher {
public:
    static constexpr std::chrono::milliseconds revealDelay{150};
    static constexpr std::size_t shownLimit = 16;
    static constexpr unsigned tabKey = 0xff09, leftTabKey = 0xfe20, wKey = 'w';
    static constexpr unsigned controlLeftKey = 0xffe3, controlRightKey = 0xffe4, escapeKey = 0xff1b;

    // What the switcher asks of the window's tab operations.
    struct Hooks {
        // The live tabs of the selected profile in the window, in workspace order.
        std::function<std::vector<std::shared_ptr<BrowserTab>>()> tabs;
        std::function<void(BrowserTab&)> select;
        // Closes a tab, letting its page confirm first.
        std::function<void(BrowserTab&)> requestClose;
    };

    // `tabStrip` is the window's: the switcher checks its workspace for the tabs it walks.
    TabSwitcher(WindowContext& window, const TabStrip& tabStrip, Hooks hooks, MainQueue& queue);
    ~TabSwitcher();
    TabSwitcher(const TabSwitcher&) = delete;
    TabSwitcher& operator=(const TabSwitcher&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<bool> visible{objectWillChange, false};
    Published<std::optional<Uuid>> selectedID{objectWillChange, std::nullopt};
    // The tabs cycled through, frozen when the switcher opens; it only shrinks afterwards.
    std::vector<Uuid> ids;
    std::optional<Uuid> profileID;
    bool active = false;

    // A key or modifier event of the window; true when the switcher used it. `composing`: an
    // input method is composing text in the focused field.
    bool handle(const SwitcherKey& event, bool composing = false);
    // Opens the switcher when needed and moves the highlight by +1 or -1.
    void step(int delta);
    // Closes the switcher; with `commit`, the highlighted tab becomes the selected tab.
    void finish(bool commit);
    // Closes the highlighted tab while the overlay shows.
    void closeSelected();
    // The live tabs of `ids`, in order.
    std::vector<std::shared_ptr<BrowserTab>> tabOrder() const;
    // The part of `tabs` the overlay shows: at most 16 around the highlight.
    std::vector<std::shared_ptr<BrowserTab>> shownTabs(const std::vector<std::shared_ptr<BrowserTab>>& tabs) const;

private:
    void cancelReveal();

    WindowContext& window_;
    const TabStrip& tabStrip_;
    Hooks hooks_;
    MainQueue& queue_;
    std::optional<MainQueue::TaskID> reveal_;
    Lifetime<TabSwitcher> lifetime_{this};
};

// The overlay's panel in a content area of `width` × `height` points showing `count` cards.
struct SwitcherPanel {
    int columns = 1;
    int rows = 0;
    double width = 0;
    double thumbnailHeight = 0;
    bool operator==(const SwitcherPanel&) const = default;
};
SwitcherPanel switcherPanel(double width, double height, std::size_t count);
// A card's address line: the host (and port), else the address as the address bar shows it;
// "start page" without an address.
std::string tabAddressLabel(const std::optional<Url>& url);

// The overlay coming up (or going) along `shown` from 0 (gone) to 1 (up): it fades, and without
// Reduce Motion it also grows from 98 % of its size.
struct SwitcherPresence {
    double opacity = 1;
    double scale = 1;
    bool operator==(const SwitcherPresence&) const = default;
};
SwitcherPresence switcherPresence(double shown, bool reduceMotion);
// The curve of that change: a spring with no bounce, or a short ease out with Reduce Motion.
AnimationCurve switcherPresenceCurve(bool reduceMotion);
// What shows behind a card's picture: the page's own under-page colour, else the window's.
RgbaColor switcherCardGround(const std::optional<RgbaColor>& pageColor, const RgbaColor& windowColor);
// The colour laid over a card's group badge: a private window's tint on every badge, else the
// group's colour.
PaletteColor switcherBadgeTint(std::int64_t groupColor, bool privateMode, const RgbaColor& profileTint);

// Where the 16 shown of `count` tabs start, with the highlight at `selected` (none: the first).
std::size_t switcherWindowStart(std::size_t count, std::optional<std::size_t> selected);

}  // namespace mirl
