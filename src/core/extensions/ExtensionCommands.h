#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// One of the keyboard commands an extension's manifest names under "commands".
struct ExtensionCommand {
    std::string name;
    std::string description;
    // The key it suggests for this platform as the manifest writes it ("Ctrl+Shift+Y"), and the
    // same as an application accelerator ("<Control><Shift>y"); both empty when it suggests none
    // that works here.
    std::string suggestedKey;
    std::string accelerator;
    // The key it got, as the manifest writes it: empty when it suggested none or the key was
    // taken.
    std::string shortcut;
    friend bool operator==(const ExtensionCommand&, const ExtensionCommand&) = default;
};

// The commands of a (localized) manifest by name; a command that isn't an object is left out.
// Only the first four suggested keys that work here are taken, as other browsers do.
std::vector<ExtensionCommand> extensionCommands(const JsonValue& manifest);

// A suggested key ("Alt+Shift+K", "MediaPlayPause") as an accelerator in the order
// <Control><Alt><Shift> and a lower-case letter; none for a key this platform doesn't take: a
// modifier other than Ctrl, Alt and Shift, neither Ctrl nor Alt, both of them, or a media key
// with modifiers.
std::optional<std::string> commandAccelerator(std::string_view suggested);

// An accelerator in the same form as commandAccelerator gives ("<Control><Shift>Y" and
// "<Shift><Control>y" read the same); none for one it can't read.
std::optional<std::string> canonicalAccelerator(std::string_view accelerator);

// Gives each command with a suggested key its shortcut unless `taken` says another holds the key
// (the application or an extension that loaded before), and marks it taken.
void assignCommandKeys(std::vector<ExtensionCommand>& commands,
                       const std::function<bool(const std::string& accelerator)>& taken);

// The commands as `commands.getAll` answers: [{"name", "description", "shortcut"}].
JsonValue describeExtensionCommands(const std::vector<ExtensionCommand>& commands);

// Whether the command runs the extension's action instead of being told to the extension.
bool isActionCommand(std::string_view name);

}  // namespace mirl
