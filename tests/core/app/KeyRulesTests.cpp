/*
 * Checks the rules that decide, for one key event, whether the application consumes it or lets it
 * pass to the focused widget. A fake window supplies the state the rules ask about and logs which
 * of its handlers were consulted, so the tables pin down the order of the rules as well as their
 * result. Further tests cover typing into the address bar, telling held keys from new presses, the
 * form in which notices receive a key, and the one key taken from a docked inspector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/KeyRules.h"

using namespace mirl;

namespace {

// The defaults describe a plain browser window with the keyboard and nothing open over it, so a
// case needs to set just what differs. The three handlers log their name before they answer, so a
// handler that declined still appears in the log; the state queries leave no trace there.
struct FakeWindow : KeyRuleTarget {
    bool browser = true, onboarding = false, key = true, sheet = false, omnibar = false, fieldFocused = false;
    bool popupNotice = false, windowKeys = false, switcherKeys = false, buffered = false;
    std::string query = "https://example.com/";
    std::vector<std::string> calls;

    bool isBrowserWindow() const override { return browser; }
    bool onboardingVisible() const override { return onboarding; }
    bool isKeyWindow() const override { return key; }
    bool hasAttachedSheet() const override { return sheet; }
    bool omnibarVisible() const override { return omnibar; }
    bool omnibarFieldFocused() const override { return fieldFocused; }
    // Claims nothing but a fresh Ctrl+Shift+K, and that just when a notice is set up. For other
    // keys it is logged and returns false, which is why "notice" shows up in cases that have
    // nothing to do with notices.
    bool runPopupNoticeShortcut(const KeyEvent& e) override {
        calls.push_back("notice");
        return popupNotice && !e.repeat && e.key == 'k' && e.onlyModifiers(KeyEvent::Control | KeyEvent::Shift);
    }
    bool handleWindowKeys(const KeyEvent&) override {
        calls.push_back("window");
        return windowKeys;
    }
    bool handleSwitcherKeys(const KeyEvent&) override {
        calls.push_back("switcher");
        return switcherKeys;
    }
    void closeOmnibar() override { omnibar = false; }
    bool omnibarBufferedInput() const override { return buffered; }
    // This flag carries the state between two typed characters: while it is false the next one
    // replaces the query, and once it is true the next one is appended.
    void setOmnibarBufferedInput(bool b) override { buffered = b; }
    std::string omnibarQuery() const override { return query; }
    void setOmnibarQuery(const std::string& q) override { query = q; }
};

// Builds a key press that belongs to a window, which is what the last field says; the Ctrl release
// in the table below is written out by hand because it has no window.
KeyEvent down(unsigned key, std::string characters, unsigned modifiers = 0, bool repeat = false) {
    return {KeyEvent::Type::Down, key, std::move(characters), modifiers, repeat, true};
}

}  // namespace

// The order under test is notice, held Ctrl+S, the window's own keys, the switcher, and last the
// address bar. Consuming an event ends the walk, so the log breaks off at the rule that took it.
TEST(KeyRules, EachRuleInItsPlace) {
    using M = KeyEvent;
    struct Case {
        const char* name;
        std::function<void(FakeWindow&)> setUp;
        KeyEvent event;
        bool consumed;
        // The full expected log, compared as a whole: a handler asked too early, too late or
        // needlessly fails the case even if the event ends up consumed correctly.
        std::vector<std::string> calls;
    };
    // Two rows traced: a held Ctrl+S logs "notice" alone, as it is swallowed after the notice
    // declined and before the window is asked. With the address bar open, a plain "a" logs
    // "window" and "switcher", skips the notice, and is then consumed as typing. A sheet, a window
    // that is not key and the onboarding each keep both the notice and the switcher out, which
    // leaves "window" alone.
    const Case cases[] = {
        {"notice shortcut runs the notice's action", [](FakeWindow& w) { w.popupNotice = true; },
         down('k', "K", M::Control | M::Shift), true, {"notice"}},
        {"notice shortcut passes with the address bar open",
         [](FakeWindow& w) { w.popupNotice = true, w.omnibar = true, w.fieldFocused = true; },
         down('k', "K", M::Control | M::Shift), false, {"window", "switcher"}},
        {"notice shortcut passes with a sheet", [](FakeWindow& w) { w.popupNotice = true, w.sheet = true; },
         down('k', "K", M::Control | M::Shift), false, {"window"}},
        {"notice shortcut passes in a window that is not key",
         [](FakeWindow& w) { w.popupNotice = true, w.key = false; }, down('k', "K", M::Control | M::Shift), false,
         {"window"}},
        {"a held Ctrl+S toggles once", [](FakeWindow&) {}, down('s', "s", M::Control, true), true, {"notice"}},
        {"the first Ctrl+S passes", [](FakeWindow&) {}, down('s', "s", M::Control), false,
         {"notice", "window", "switcher"}},
        {"a held Ctrl+Shift+S passes", [](FakeWindow&) {}, down('s', "S", M::Control | M::Shift, true), false,
         {"notice", "window", "switcher"}},
        {"a held Ctrl+S in the settings window is still swallowed", [](FakeWindow& w) { w.browser = false; },
         down('s', "s", M::Control, true), true, {}},
        {"the window's own keys", [](FakeWindow& w) { w.windowKeys = true; }, down(M::Escape, "\x1b"), true,
         {"notice", "window"}},
        {"the switcher sees Ctrl+Tab", [](FakeWindow& w) { w.switcherKeys = true; },
         down(0xff09, "\t", M::Control), true, {"notice", "window", "switcher"}},
        {"the release of Ctrl without a window reaches the switcher", [](FakeWindow& w) { w.switcherKeys = true; },
         {KeyEvent::Type::Modifiers, 0xffe3, "", 0, false, false}, true, {"window", "switcher"}},
        {"no switcher in the onboarding", [](FakeWindow& w) { w.switcherKeys = true, w.onboarding = true; },
         down(0xff09, "\t", M::Control), false, {"window"}},
        {"Escape closes the address bar", [](FakeWindow& w) { w.omnibar = true; }, down(M::Escape, "\x1b"), true,
         {"window", "switcher"}},
        {"an arrow passes to the field", [](FakeWindow& w) { w.omnibar = true; }, down(0xff51, ""), false,
         {"window", "switcher"}},
        {"a control character passes", [](FakeWindow& w) { w.omnibar = true; }, down(0xff08, "\b"), false,
         {"window", "switcher"}},
        {"Ctrl combinations pass", [](FakeWindow& w) { w.omnibar = true; }, down('a', "a", M::Control), false,
         {"window", "switcher"}},
        {"typing goes to the address bar", [](FakeWindow& w) { w.omnibar = true; }, down('a', "a"), true,
         {"window", "switcher"}},
        {"typing with the field focused goes to the field",
         [](FakeWindow& w) { w.omnibar = true, w.fieldFocused = true; }, down('a', "a"), false,
         {"window", "switcher"}},
    };
    for (const auto& c : cases) {
        // A fresh window for each case, because the log grows and a handled event may change the
        // flags.
        FakeWindow window;
        c.setUp(window);
        EXPECT_EQ(handleApplicationKeyEvent(c.event, window), c.consumed) << c.name;
        EXPECT_EQ(window.calls, c.calls) << c.name;
    }
}

TEST(KeyRules, TypedCharactersReplaceTheAddressOnceThenAppend) {
    FakeWindow window;
    window.omnibar = true;
    EXPECT_TRUE(handleApplicationKeyEvent(down('a', "a"), window));
    EXPECT_TRUE(handleApplicationKeyEvent(down('b', "b"), window));
    EXPECT_EQ(window.query, "ab");
    EXPECT_TRUE(window.buffered);
    EXPECT_TRUE(handleApplicationKeyEvent(down(KeyEvent::Escape, "\x1b"), window));
    EXPECT_FALSE(window.omnibar);
}

TEST(KeyRules, TypingCharactersAndRepeats) {
    // This letter takes two bytes in UTF-8, so the check has to decode the text and cannot go by
    // its length in bytes.
    EXPECT_TRUE(isTypingCharacter("é"));
    EXPECT_TRUE(isTypingCharacter(" "));
    EXPECT_FALSE(isTypingCharacter("\t"));
    // Delete lies above the printable ASCII range, so a test for values below the space would miss
    // it.
    EXPECT_FALSE(isTypingCharacter("\x7f"));
    EXPECT_FALSE(isTypingCharacter("\xef\x9c\x80"));  // U+F700, a function-key character
    // A lone 0xff byte is never valid UTF-8; text that cannot be decoded must not count as typing.
    EXPECT_FALSE(isTypingCharacter("\xff"));

    KeyRepeatTracker keys;
    // The answer tells whether the key was already down, and asking also records it as down: the
    // first press gives false and the second, with no release between, gives true.
    EXPECT_FALSE(keys.pressed('s'));
    EXPECT_TRUE(keys.pressed('s'));
    EXPECT_FALSE(keys.pressed('a'));
    keys.released('s');
    // Releasing "s" makes its next press a new one, while "a" has not been released and is still
    // held at this point.
    EXPECT_FALSE(keys.pressed('s'));
    keys.reset();
    // The reset forgets held keys without their releases, so "a", down since before it, counts as
    // new again.
    EXPECT_FALSE(keys.pressed('a'));
}

TEST(KeyRules, TheNoticesSeeTheKeysCharacterAndModifiers) {
    using M = KeyEvent;
    struct Case {
        const char* name;
        KeyEvent event;
        // Passed beside the event, because the notice's key is taken from here and not from the
        // event's text: the release carries empty text and still yields "k".
        char32_t character;
        NoticeKeyPress press;
    };
    // The expected values run in the order of the checks below: down, repeat, key, Shift, Control,
    // Alt, Super. Letters are lowered, so "K" becomes "k" with Shift reported apart, and the
    // Cyrillic letter passes through unchanged. Return becomes 0, the same as a key that has no
    // character at all.
    const Case cases[] = {
        {"Ctrl+Shift+K", down('k', "K", M::Control | M::Shift), U'k', {true, false, U'k', true, true, false, false}},
        {"held", down('k', "K", M::Control | M::Shift, true), U'k', {true, true, U'k', true, true, false, false}},
        {"released", {M::Type::Up, 'k', "", M::Control | M::Shift, false, true}, U'k',
         {false, false, U'k', true, true, false, false}},
        {"with Alt and Super", down('k', "", M::Alt | M::Super), U'k', {true, false, U'k', false, false, true, true}},
        {"an upper-case character", down('k', "K", M::Shift), U'K', {true, false, U'k', true, false, false, false}},
        {"a Cyrillic letter", down(0x6cb, "к", M::Control), U'к', {true, false, U'к', false, true, false, false}},
        {"Return has no character", down(0xff0d, "\r", M::Control), U'\r', {true, false, 0, false, true, false, false}},
        {"a key without any", down(0xffbe, ""), 0, {true, false, 0, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const auto press = noticeKeyPress(c.event, c.character);
        // Members are compared one at a time so that a failure names the one that differs.
        EXPECT_EQ(press.keyDown, c.press.keyDown) << c.name;
        EXPECT_EQ(press.repeat, c.press.repeat) << c.name;
        EXPECT_EQ(press.key, c.press.key) << c.name;
        EXPECT_EQ(press.shift, c.press.shift) << c.name;
        EXPECT_EQ(press.control, c.press.control) << c.name;
        EXPECT_EQ(press.alt, c.press.alt) << c.name;
        EXPECT_EQ(press.super, c.press.super) << c.name;
    }
}

TEST(KeyRules, CtrlSInADockedFocusedInspectorTogglesTheSidebar) {
    using M = KeyEvent;
    // The one context in which the key is routed. By the cases below its fields say that the event
    // is for this window, that a sheet is attached, that the inspector is docked, and that it has
    // the focus.
    const InspectorKeyContext inInspector{true, false, true, true};
    struct Case {
        const char* name;
        KeyEvent event;
        InspectorKeyContext context;
        bool routed;
    };
    // The match goes by the key and by Control as the sole modifier. The event's text is no guide,
    // since with Ctrl held "s" arrives as the control character 0x13. The last four rows each flip
    // a single field of the accepted context, so each condition is shown to be needed by itself.
    const Case cases[] = {
        {"Ctrl+S in the docked inspector", down('s', "\x13", M::Control), inInspector, true},
        {"Ctrl+Shift+S", down('s', "\x13", M::Control | M::Shift), inInspector, false},
        {"Ctrl+Alt+S", down('s', "\x13", M::Control | M::Alt), inInspector, false},
        {"Super+S", down('s', "s", M::Super), inInspector, false},
        {"S alone", down('s', "s"), inInspector, false},
        {"Ctrl+D", down('d', "\x04", M::Control), inInspector, false},
        {"the release", {M::Type::Up, 's', "", M::Control, false, true}, inInspector, false},
        {"another window's key", down('s', "\x13", M::Control), {false, false, true, true}, false},
        {"a sheet on the window", down('s', "\x13", M::Control), {true, true, true, true}, false},
        {"a separate inspector window", down('s', "\x13", M::Control), {true, false, false, true}, false},
        {"the focus outside the inspector", down('s', "\x13", M::Control), {true, false, true, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isInspectorSidebarKey(c.event, c.context), c.routed) << c.name;
}
