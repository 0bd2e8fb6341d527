#include <gtest/gtest.h>

#include "core/tabs/PageCommands.h"

using namespace mirl;

namespace {

CommandTrigger key(std::string text, ModifierKeys modifiers, double age = 0.2, bool repeat = false) {
    CommandTrigger trigger;
    trigger.kind = CommandTrigger::Kind::keyDown;
    trigger.key = std::move(text);
    trigger.modifiers = modifiers;
    trigger.age = age;
    trigger.repeat = repeat;
    return trigger;
}

CommandTrigger pointer(CommandTrigger::Kind kind, double age = 0.2) {
    CommandTrigger trigger;
    trigger.kind = kind;
    trigger.age = age;
    return trigger;
}

}  // namespace

TEST(SavePageGesture, OnlyARecentClickOrTheSaveKeysCount) {
    const ModifierKeys saveKeys{.command = true, .shift = true};
    using Kind = CommandTrigger::Kind;
    struct Case {
        const char* name;
        std::optional<CommandTrigger> trigger;
        bool assistive, menuOpen, allowed;
    };
    const Case cases[] = {
        {"save keys", key("s", saveKeys), false, false, true},
        {"save keys held down", key("s", saveKeys, 0.2, true), false, false, false},
        {"held down with a screen reader", key("s", saveKeys, 0.2, true), true, false, false},
        {"save keys a second and a bit ago", key("s", saveKeys, 1.01), false, false, false},
        {"save keys exactly a second ago", key("s", saveKeys, 1.0), false, false, true},
        {"an event from the future", key("s", saveKeys, -0.01), false, false, false},
        {"ctrl+s", key("s", {.command = true}), false, false, false},
        {"ctrl+alt+shift+s", key("s", {.command = true, .option = true, .shift = true}), false, false, false},
        {"another key", key("p", saveKeys), false, false, false},
        {"another key in an open menu", key("", {}), false, true, true},
        {"another key with a screen reader", key("x", {}), true, false, true},
        {"left click", pointer(Kind::leftMouseDown), false, false, true},
        {"left release", pointer(Kind::leftMouseUp), false, false, true},
        {"right click", pointer(Kind::rightMouseDown), false, false, true},
        {"right release", pointer(Kind::rightMouseUp), false, false, true},
        {"old click", pointer(Kind::leftMouseDown, 3), false, false, false},
        {"other event", pointer(Kind::other), true, true, false},
        {"no event", std::nullopt, false, false, false},
        {"no event with a screen reader", std::nullopt, true, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(savePageGestureAllowed(c.trigger, c.assistive, c.menuOpen), c.allowed) << c.name;
}

TEST(SavePageFormat, OnlyALowerCaseHtmlNameGetsHtml) {
    EXPECT_EQ(savedPageFormat("/tmp/page.html"), SavedPageFormat::html);
    EXPECT_EQ(savedPageFormat("/tmp/page.HTML"), SavedPageFormat::archive);
    EXPECT_EQ(savedPageFormat("/tmp/page.htm"), SavedPageFormat::archive);
    EXPECT_EQ(savedPageFormat("/tmp/page.mhtml"), SavedPageFormat::archive);
    EXPECT_EQ(savedPageFormat("/tmp/html"), SavedPageFormat::archive);
}

TEST(SavePageName, TitlesBecomeSafeFileNames) {
    struct Case {
        std::string title, expected;
    };
    const Case cases[] = {
        {"Example Domain", "Example Domain.mhtml"},
        {"a/b\\c", "a_b_c.mhtml"},
        {"../../.bashrc", "_.._.bashrc.mhtml"},
        {"line\nbreak\ttab\x7f", "line_break_tab_.mhtml"},
        {"evil\u202Eslm.exe", "evil_slm.exe.mhtml"},
        {"\u2067isolate\u2069 \u200Fmark", "_isolate_ _mark.mhtml"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.mhtml"},
        {"broken \xC3 byte", "broken _ byte.mhtml"},
        {"", "page.mhtml"},
        {"  ..  ", "page.mhtml"},
        {".hidden", "hidden.mhtml"},
    };
    for (const auto& c : cases) EXPECT_EQ(proposedSaveName(c.title), c.expected) << c.title;

    // Long titles are cut at 200 bytes, never inside a character.
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
    std::string name = proposedSaveName(accents);
    EXPECT_EQ(name, accents.substr(0, 200) + ".mhtml");
    EXPECT_EQ(proposedSaveName(std::string(300, 'a')), std::string(200, 'a') + ".mhtml");
    std::string odd = "x" + accents;
    EXPECT_EQ(proposedSaveName(odd), odd.substr(0, 199) + ".mhtml");
}
