#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "core/web/PageNavigation.h"

namespace mirl {

class BrowserTab;

// One key event of a browser window, as the page-key routes see it before the window handles it.
struct PageKey {
    enum class Type { down, up };
    Type type = Type::down;
    // The key's character without modifiers, lower-cased ("f"); empty for keys without one.
    std::string key;
    bool escape = false;
    // `command` is Ctrl, `option` Alt, `control` Super.
    ModifierKeys modifiers;
    bool repeat = false;
    // The event's time in seconds, as the desktop stamps key events (0 when it gave none).
    double time = 0;
    // Tells this event apart from others, and a copy the page hands back from a new one.
    const void* identity = nullptr;
};

// Decides, once per key, whether a window's key goes to the focused page or to the browser:
// the six site shortcuts (Ctrl with a, d, s, f, l or r) reach the page first and run the
// browser's command unless the page claims them; Escape goes to the page, or, while the page
// holds the pointer, stands in for the page's Escape and releases the pointer when pressed twice.
class PageKeyRouting {
public:
    // What the routing asks of its window.
    class Window {
    public:
        virtual ~Window() = default;
        virtual bool onboardingVisible() const = 0;
        virtual bool hasAttachedSheet() const = 0;
        virtual bool isKeyWindow() const = 0;
        virtual bool omnibarVisible() const = 0;
        virtual bool findVisible() const = 0;
        virtual bool sidebarVisible() const = 0;
        virtual std::shared_ptr<BrowserTab> selectedTab() const = 0;
        // The selected tab's page has the keyboard focus.
        virtual bool pageHasFocus() const = 0;
        // Hands the key to the focused page as the real key press (and its release, for a
        // key-down that the window takes whole).
        virtual void sendToPage(const PageKey& key) = 0;
        // Runs the menus' command bound to the key; false when there is none to run.
        virtual bool offerToMenus(const PageKey& key) = 0;
        // Runs the browser's command of a site shortcut.
        virtual void performBrowserShortcut(const std::string& key, const PageKey& event) = 0;
        // What a notice is about: the pointer the page holds, or a shortcut the page took.
        enum class Notice { pointer, shortcut };
        virtual void postNotice(Notice kind, const std::string& text, std::chrono::nanoseconds duration) = 0;
    };

    PageKeyRouting(Window& window, Clock& clock, MainQueue& queue);
    ~PageKeyRouting();
    PageKeyRouting(const PageKeyRouting&) = delete;
    PageKeyRouting& operator=(const PageKeyRouting&) = delete;

    // The three routes in order; true when the key is used and nothing else may see it.
    bool route(const PageKey& key);
    bool handleSiteShortcut(const PageKey& key);
    bool handlePointerLockEscape(const PageKey& key);
    bool forwardEscapeToPage(const PageKey& key);
    // The Escape is one the window already gave a page, handed back.
    bool isReplayedPageEscape(const PageKey& key) const;
    // The page's answer to a site shortcut it was given: whether it kept the key.
    void handleSiteShortcutReply(const std::string& key, const Uuid& tabID, bool claimed);
    // The window stopped being the active one: what belongs to a focused page is dropped, and a
    // page that had an Escape held down gets its release.
    void resignKey();

    // The text of the notice that asks for a claimed shortcut again.
    static std::string armedNoticeText(const std::string& key, bool sidebarVisible);

private:
    struct PendingSiteShortcut {
        Uuid id;
        std::string key;
        Uuid tabID;
        Uuid navigationID;
        PageKey event;
        MainQueue::TaskID task = 0;
    };
    struct ArmedSiteShortcut {
        Uuid id;
        std::string key;
        Uuid tabID;
        Uuid navigationID;
        std::chrono::nanoseconds time;
    };

    bool forwarded(const PageKey& key) const;
    void rememberForwarded(const PageKey& key);
    void pendingExpired(const Uuid& id);

    Window& window_;
    Clock& clock_;
    MainQueue& queue_;
    Lifetime<PageKeyRouting> lifetime_{this};

    std::vector<PendingSiteShortcut> pendingSiteShortcuts_;
    std::optional<ArmedSiteShortcut> armedSiteShortcut_;
    std::optional<MainQueue::TaskID> armedExpiry_;
    // Keys handed to a page, by identity and time: a copy handed back is known.
    std::deque<std::pair<const void*, double>> forwardedPageCommands_;

    std::optional<double> pointerEscapeFirstPress_;
    std::optional<Uuid> pointerEscapeTab_;
    bool escapeHeld_ = false;
    bool swallowEscapeUp_ = false;
    std::weak_ptr<BrowserTab> escapePage_;
    bool pageEscapeExpectsUp_ = false;
    std::deque<double> pageEscapeTimestamps_;
};

}  // namespace mirl
