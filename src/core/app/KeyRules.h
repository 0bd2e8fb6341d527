#pragma once

#include <set>
#include <string>

#include "core/windows/BrowserFeedback.h"

namespace mirl {

// A key event as the application-wide key rules see it, before any window handles it.
struct KeyEvent {
    enum class Type { Down, Up, Modifiers };
    enum Modifier : unsigned { Shift = 1, Control = 2, Alt = 4, Super = 8 };
    static constexpr unsigned Escape = 0xff1b;  // the X key symbol

    Type type = Type::Down;
    // The key symbol, lower-cased (the key itself, whatever Shift does to it).
    unsigned key = 0;
    // The text the key types with its modifiers; empty for keys that type nothing.
    std::string characters;
    unsigned modifiers = 0;
    // The key is held down and the event is the desktop's automatic repeat.
    bool repeat = false;
    // The event came with a window; otherwise the rules that need one take the active window.
    bool hasWindow = true;

    // Exactly these modifiers among Shift, Control, Alt and Super.
    bool onlyModifiers(unsigned mask) const { return modifiers == mask; }
};

// GTK 4 does not mark repeats: a key that goes down again before it has come up is one.
class KeyRepeatTracker {
public:
    // Records the key as down; true when it already was.
    bool pressed(unsigned key) { return !down_.insert(key).second; }
    void released(unsigned key) { down_.erase(key); }
    // Focus left the window: the releases will never come.
    void reset() { down_.clear(); }

private:
    std::set<unsigned> down_;
};

// The window around a key typed while a web inspector may have the keys.
struct InspectorKeyContext {
    // The key's window is the window state's own, or neither exists.
    bool stateWindow = false;
    bool sheetAttached = false;
    // The selected tab's inspector is docked beside its page, and the keyboard focus is in it.
    bool inspectorAttached = false;
    bool inspectorFocused = false;
};

// Ctrl+S pressed in the selected tab's docked inspector shows or hides the sidebar, as it does
// anywhere else in the window: the inspector's own view would otherwise take it.
bool isInspectorSidebarKey(const KeyEvent& event, const InspectorKeyContext& context);

// The window a key event concerns, as the rules need it. Without a browser window state
// (settings, About, the terms) the window answers false to `isBrowserWindow` and the rules
// that need a state pass.
class KeyRuleTarget {
public:
    virtual ~KeyRuleTarget() = default;
    virtual bool isBrowserWindow() const = 0;
    virtual bool onboardingVisible() const = 0;
    virtual bool isKeyWindow() const = 0;
    virtual bool hasAttachedSheet() const = 0;
    virtual bool omnibarVisible() const = 0;
    virtual bool omnibarFieldFocused() const = 0;
    // The blocked-pop-up notice's shortcut; true when the notice ran its action.
    virtual bool runPopupNoticeShortcut(const KeyEvent& event) = 0;
    // Site shortcuts, the Escape that ends pointer lock, the Escape that goes to the page.
    virtual bool handleWindowKeys(const KeyEvent& event) = 0;
    // The tab switcher, then an attached inspector's key equivalents.
    virtual bool handleSwitcherKeys(const KeyEvent& event) = 0;
    virtual void closeOmnibar() = 0;
    virtual bool omnibarBufferedInput() const = 0;
    virtual void setOmnibarBufferedInput(bool buffered) = 0;
    virtual std::string omnibarQuery() const = 0;
    virtual void setOmnibarQuery(const std::string& query) = 0;
};

// Runs the key rules in order; true when the event is consumed and no window may see it.
bool handleApplicationKeyEvent(const KeyEvent& event, KeyRuleTarget& target);

// The notices' view of a key event whose key symbol stands for `character` (0 for none): the
// toolkit knows which character a key symbol is.
NoticeKeyPress noticeKeyPress(const KeyEvent& event, char32_t character);

// True when the text types something: no control characters and no private-use function-key
// characters.
bool isTypingCharacter(const std::string& characters);

}  // namespace mirl
