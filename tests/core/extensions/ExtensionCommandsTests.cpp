/*
 * Follows an extension's keyboard commands from the manifest's text to the keys they are given.
 * commandAccelerator turns a suggested key into accelerator text, extensionCommands builds the
 * list from the manifest with the shortcuts still empty, and assignCommandKeys then fills these
 * in, asking a callback which accelerators are held. Commands are kept in name order, which
 * decides who gets a key when there are too few.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/extensions/ExtensionCommands.h"

namespace mirl {
namespace {

TEST(ExtensionCommands, SuggestedKeysBecomeTheAcceleratorsThisPlatformTakes) {
    struct Case {
        const char* suggested;
        const char* expected;  // "" for none
    };
    // One spelling comes out whatever order the modifiers are written in: Shift+Alt+K gives
    // <Alt><Shift>k, so two accelerators can be compared as text. Letters turn lower case, and
    // named keys take the platform's own names, as PageDown becomes Page_Down.
    const Case cases[] = {
        {"Ctrl+Shift+Y", "<Control><Shift>y"},
        {"Alt+Shift+K", "<Alt><Shift>k"},
        {"Shift+Alt+K", "<Alt><Shift>k"},
        {"Ctrl+1", "<Control>1"},
        {"Alt+Comma", "<Alt>comma"},
        {"Ctrl+Shift+PageDown", "<Control><Shift>Page_Down"},
        {"Alt+Space", "<Alt>space"},
        {"Ctrl+Left", "<Control>Left"},
        {"MediaPlayPause", "XF86AudioPlay"},
        {"MediaNextTrack", "XF86AudioNext"},
        // Media keys go without modifiers.
        {"Ctrl+MediaStop", ""},
        // Neither Ctrl nor Alt, or both (AltGr types characters).
        {"Shift+Y", ""},
        {"Y", ""},
        {"Ctrl+Alt+Y", ""},
        // Other systems' modifiers, keys that aren't offered, and malformed texts.
        {"Command+Shift+Y", ""},
        {"MacCtrl+Y", ""},
        {"Search+Y", ""},
        {"Ctrl+Tab", ""},
        {"Ctrl+Ctrl+Y", ""},
        {"Ctrl+", ""},
        {"Ctrl+Shift", ""},
        {"", ""},
    };
    // An absent answer is turned into "" so that the table can hold plain text for both outcomes.
    for (const auto& c : cases)
        EXPECT_EQ(commandAccelerator(c.suggested).value_or(""), c.expected) << c.suggested;
}

TEST(ExtensionCommands, AcceleratorsReadTheSameWhateverTheirModifiersOrder) {
    struct Case {
        const char* accelerator;
        const char* expected;  // "" for none
    };
    // Modifiers come out as Control, Alt, Shift, and <Primary> counts as Control. A single letter
    // is lowered, while names such as Left keep their case. Modifiers with no key after them, an
    // unclosed bracket or an empty one give nothing.
    const Case cases[] = {
        {"<Control><Shift>Y", "<Control><Shift>y"},
        {"<Shift><Control>y", "<Control><Shift>y"},
        {"<Primary>t", "<Control>t"},
        {"<Control><Alt><Shift>n", "<Control><Alt><Shift>n"},
        {"<Alt>Left", "<Alt>Left"},
        {"<Control>Page_Down", "<Control>Page_Down"},
        {"<Super>k", "<super>k"},
        {"<Control>", ""},
        {"<Control", ""},
        {"<>a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalAccelerator(c.accelerator).value_or(""), c.expected) << c.accelerator;
}

TEST(ExtensionCommands, TheManifestsCommandsComeByNameWithThisPlatformsKeyAndAtMostFour) {
    auto manifest = parseJson(R"({"commands": {
        "toggle": {"suggested_key": {"default": "Ctrl+Shift+Y", "linux": "Alt+Shift+U", "mac": "Command+Y"},
                   "description": "Toggle it"},
        "_execute_action": {"suggested_key": {"default": "Alt+Shift+A"}},
        "plain": {"suggested_key": "Ctrl+Shift+1", "description": "Plain"},
        "none": {"description": "No key"},
        "broken": {"suggested_key": {"default": "Shift+B"}, "description": "Broken"},
        "fourth": {"suggested_key": {"default": "Alt+Shift+4"}},
        "fifth": {"suggested_key": {"default": "Alt+Shift+5"}},
        "odd": 3}})");
    struct Expected {
        const char* name;
        const char* description;
        const char* suggestedKey;
        const char* accelerator;
    };
    // By name; the fifth working key, toggle's, is one too many.
    const Expected expected[] = {
        {"_execute_action", "", "Alt+Shift+A", "<Alt><Shift>a"},
        {"broken", "Broken", "", ""},
        {"fifth", "", "Alt+Shift+5", "<Alt><Shift>5"},
        {"fourth", "", "Alt+Shift+4", "<Alt><Shift>4"},
        {"none", "No key", "", ""},
        {"plain", "Plain", "Ctrl+Shift+1", "<Control><Shift>1"},
        {"toggle", "Toggle it", "", ""},
    };
    // Four keys are used up in name order by _execute_action, fifth, fourth and plain. broken has
    // an unusable key, so it stays in the list and takes none of the four; odd is no object and is
    // dropped, leaving seven of the eight entries.
    auto commands = extensionCommands(manifest);
    // A wrong size ends the test here, since the loop reads both lists by the same index.
    ASSERT_EQ(commands.size(), std::size(expected));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].name, expected[i].name);
        EXPECT_EQ(commands[i].description, expected[i].description) << expected[i].name;
        EXPECT_EQ(commands[i].suggestedKey, expected[i].suggestedKey) << expected[i].name;
        EXPECT_EQ(commands[i].accelerator, expected[i].accelerator) << expected[i].name;
        EXPECT_EQ(commands[i].shortcut, "") << expected[i].name;
    }
    // This platform's own key comes before the default one.
    auto own = extensionCommands(parseJson(
        R"({"commands": {"toggle": {"suggested_key": {"default": "Ctrl+Shift+Y", "linux": "Alt+Shift+U"}}}})"));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].suggestedKey, "Alt+Shift+U");
    EXPECT_EQ(own[0].accelerator, "<Alt><Shift>u");
    // A commands value or a whole manifest of the wrong type gives an empty list, not an
    // exception.
    EXPECT_TRUE(extensionCommands(parseJson(R"({"commands": []})")).empty());
    EXPECT_TRUE(extensionCommands(parseJson("[]")).empty());
}

TEST(ExtensionCommands, OnlyFreeKeysAreGivenAndEachOnce) {
    auto commands = extensionCommands(parseJson(R"({"commands": {
        "free": {"suggested_key": "Alt+Shift+F", "description": "f"},
        "taken": {"suggested_key": "Ctrl+Shift+T", "description": "t"},
        "again": {"suggested_key": "Alt+Shift+F", "description": "a"},
        "keyless": {"description": "k"}}})"));
    // Held keys are in accelerator form, while the shortcut written to a command keeps the form
    // the manifest suggests, such as Alt+Shift+F.
    std::set<std::string> held{"<Control><Shift>t"};
    assignCommandKeys(commands, [&](const std::string& accelerator) { return held.count(accelerator) > 0; });
    // Of two commands with one key, the first by name gets it.
    EXPECT_EQ(writeJson(describeExtensionCommands(commands)),
              R"([{"name":"again","description":"a","shortcut":"Alt+Shift+F"},)"
              R"({"name":"free","description":"f","shortcut":""},)"
              R"({"name":"keyless","description":"k","shortcut":""},)"
              R"({"name":"taken","description":"t","shortcut":""}])");
    // Assigned again once the key is free, the command gets it.
    held.clear();
    // Index 3 is taken, the last by name after again, free and keyless.
    assignCommandKeys(commands, [&](const std::string& accelerator) { return held.count(accelerator) > 0; });
    EXPECT_EQ(commands[3].shortcut, "Ctrl+Shift+T");
}

// The whole name has to match: execute_action without its leading underscore is an ordinary
// command.
TEST(ExtensionCommands, ActionCommandsAreKnownByTheirNames) {
    for (const char* name : {"_execute_action", "_execute_browser_action", "_execute_page_action"})
        EXPECT_TRUE(isActionCommand(name)) << name;
    for (const char* name : {"execute_action", "_execute_sidebar_action", "toggle", ""})
        EXPECT_FALSE(isActionCommand(name)) << name;
}

}  // namespace
}  // namespace mirl
