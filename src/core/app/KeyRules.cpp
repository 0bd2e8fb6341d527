#include "core/app/KeyRules.h"

#include <glib.h>

namespace mirl {

namespace {

bool ruleApplies(const KeyRuleTarget& target) {
    return target.isBrowserWindow() && !target.onboardingVisible() && target.isKeyWindow() &&
           !target.hasAttachedSheet();
}

}  // namespace

bool isTypingCharacter(const std::string& characters) {
    if (!g_utf8_validate(characters.data(), static_cast<gssize>(characters.size()), nullptr)) return false;
    for (const char* p = characters.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c) || (c >= 0xF700 && c <= 0xF8FF)) return false;
    }
    return true;
}

NoticeKeyPress noticeKeyPress(const KeyEvent& event, char32_t character) {
    NoticeKeyPress press;
    press.keyDown = event.type == KeyEvent::Type::Down;
    press.repeat = event.repeat;
    // Control characters are what function keys such as Return or Escape answer.
    press.key = g_unichar_iscntrl(character) ? 0 : g_unichar_tolower(character);
    press.shift = event.modifiers & KeyEvent::Shift;
    press.control = event.modifiers & KeyEvent::Control;
    press.alt = event.modifiers & KeyEvent::Alt;
    press.super = event.modifiers & KeyEvent::Super;
    return press;
}

bool isInspectorSidebarKey(const KeyEvent& event, const InspectorKeyContext& context) {
    if (event.type != KeyEvent::Type::Down || event.key != 's' || !event.onlyModifiers(KeyEvent::Control))
        return false;
    return context.stateWindow && !context.sheetAttached && context.inspectorAttached &&
           context.inspectorFocused;
}

bool handleApplicationKeyEvent(const KeyEvent& event, KeyRuleTarget& target) {
    const bool down = event.type == KeyEvent::Type::Down;
    // 1. The blocked-pop-up notice's shortcut, unless the address bar or a sheet has the keys.
    if (down && ruleApplies(target) && !target.omnibarVisible() && target.runPopupNoticeShortcut(event))
        return true;
    // 2. Holding Ctrl+S toggles the sidebar once.
    if (down && event.repeat && event.onlyModifiers(KeyEvent::Control) && event.key == 's') return true;
    // 3. The browser window's own keys.
    if (target.isBrowserWindow() && target.handleWindowKeys(event)) return true;
    // 4. The tab switcher and the inspector; the release of Ctrl comes without a window.
    if ((event.hasWindow || event.type == KeyEvent::Type::Modifiers) && ruleApplies(target) &&
        target.handleSwitcherKeys(event))
        return true;
    // 5. Typing while the address bar shows but its field has not taken focus yet.
    if (!down || !event.hasWindow || !target.isBrowserWindow()) return false;
    if (!target.omnibarVisible() || target.omnibarFieldFocused()) return false;
    if (event.modifiers & (KeyEvent::Control | KeyEvent::Super)) return false;
    if (event.characters.empty() && event.key != KeyEvent::Escape) return false;
    if (event.key == KeyEvent::Escape) {
        target.closeOmnibar();
        return true;
    }
    if (!isTypingCharacter(event.characters)) return false;
    if (!target.omnibarBufferedInput()) {
        target.setOmnibarQuery("");
        target.setOmnibarBufferedInput(true);
    }
    target.setOmnibarQuery(target.omnibarQuery() + event.characters);
    return true;
}

}  // namespace mirl
