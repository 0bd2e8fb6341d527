/*
 * Reads the keyboard commands of a manifest and settles which keys they get. extensionCommands
 * turns each suggested key into an accelerator through commandAccelerator; assignCommandKeys then
 * fills in the shortcuts, so it has to run on that list before describeExtensionCommands can
 * report them. Keys are compared as plain accelerator text, which is why commandAccelerator builds
 * its modifier combinations with the same helper as canonicalAccelerator: the helper fixes the
 * order of the modifiers.
 */
#include "core/extensions/ExtensionCommands.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/base/Text.h"

namespace mirl {

namespace {

// Other browsers take no more suggested keys from one extension.
constexpr std::size_t largestSuggestedKeys = 4;

struct NamedKey {
    const char* written;
    const char* accelerator;
};

// The written names match by exact case: "Ctrl+comma" is refused.
constexpr NamedKey namedKeys[] = {
    {"Comma", "comma"}, {"Period", "period"},  {"Home", "Home"},
    {"End", "End"},     {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},
    {"Space", "space"}, {"Insert", "Insert"},  {"Delete", "Delete"},
    {"Up", "Up"},       {"Down", "Down"},      {"Left", "Left"},
    {"Right", "Right"},
};

constexpr NamedKey mediaKeys[] = {
    {"MediaNextTrack", "XF86AudioNext"},
    {"MediaPlayPause", "XF86AudioPlay"},
    {"MediaPrevTrack", "XF86AudioPrev"},
    {"MediaStop", "XF86AudioStop"},
};

// Keeps empty parts, so the result has at least one element, even for an empty text, and a caller
// may take its back().
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string written(bool control, bool alt, bool shift, const std::set<std::string>& others,
                    const std::string& key) {
    std::string text;
    if (control) text += "<Control>";
    if (alt) text += "<Alt>";
    if (shift) text += "<Shift>";
    // A set iterates in sorted order, so the same extra modifiers give the same text however they
    // were written.
    for (const auto& other : others) text += "<" + other + ">";
    return text + key;
}

// The key this platform takes from a "suggested_key": the text itself, else its "linux" entry,
// else its "default" one.
const std::string* platformKey(const JsonValue& suggested) {
    if (suggested.isString()) return &suggested.asString();
    if (!suggested.isObject()) return nullptr;
    if (const std::string* linux = stringMember(suggested, "linux")) return linux;
    return stringMember(suggested, "default");
}

}  // namespace

std::optional<std::string> commandAccelerator(std::string_view suggested) {
    auto parts = split(suggested, '+');
    std::string key = parts.back();
    parts.pop_back();
    bool control = false, alt = false, shift = false;
    for (const auto& part : parts) {
        // A modifier named twice is refused as well, since its flag is already set: "Ctrl+Ctrl+K"
        // gives none.
        bool* flag = part == "Ctrl" ? &control : part == "Alt" ? &alt : part == "Shift" ? &shift : nullptr;
        // Command, MacCtrl and Search belong to other systems.
        if (!flag || *flag) return std::nullopt;
        *flag = true;
    }
    // Media keys come before the check on Ctrl and Alt, which would refuse them for having
    // neither.
    for (const auto& media : mediaKeys)
        if (key == media.written) {
            if (!parts.empty()) return std::nullopt;
            return std::string(media.accelerator);
        }
    // Ctrl+Alt is AltGr on many keyboards, which types characters.
    if (control == alt) return std::nullopt;
    std::string accelerator;
    // One letter or digit stands for itself in lower case, so "Ctrl+Shift+Y" becomes
    // "<Control><Shift>y".
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        accelerator = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
    for (const auto& named : namedKeys)
        if (key == named.written) accelerator = named.accelerator;
    // Still empty when the key is neither a letter, a digit nor a named key, as with "Ctrl+F5".
    if (accelerator.empty()) return std::nullopt;
    return written(control, alt, shift, {}, accelerator);
}

std::optional<std::string> canonicalAccelerator(std::string_view accelerator) {
    bool control = false, alt = false, shift = false;
    std::set<std::string> others;
    std::size_t at = 0;
    while (at < accelerator.size() && accelerator[at] == '<') {
        auto end = accelerator.find('>', at);
        if (end == std::string_view::npos) return std::nullopt;
        std::string modifier = asciiLowercased(accelerator.substr(at + 1, end - at - 1));
        if (modifier == "control" || modifier == "ctrl" || modifier == "primary")
            control = true;
        else if (modifier == "alt" || modifier == "mod1")
            alt = true;
        else if (modifier == "shift")
            shift = true;
        else if (modifier.empty())
            return std::nullopt;
        else
            others.insert(modifier);
        at = end + 1;
    }
    std::string key(accelerator.substr(at));
    if (key.empty()) return std::nullopt;
    // Longer names such as "Page_Up" keep their case, as the table above spells them that way.
    if (key.size() == 1) key = asciiLowercased(key);
    return written(control, alt, shift, others, key);
}

std::vector<ExtensionCommand> extensionCommands(const JsonValue& manifest) {
    std::vector<ExtensionCommand> commands;
    const JsonValue* declared = manifest.isObject() ? manifest.find("commands") : nullptr;
    if (!declared || !declared->isObject()) return commands;
    // By name, as other browsers keep them: the order the manifest's writer chose counts for
    // nothing.
    auto declaredCommands = declared->asObject();
    // The order decides more than the listing: it picks which suggestions fall within the limit,
    // and which of two commands wants a key first in assignCommandKeys.
    std::sort(declaredCommands.begin(), declaredCommands.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t suggestions = 0;
    for (const auto& [name, command] : declaredCommands) {
        if (!command.isObject()) continue;
        ExtensionCommand made{name};
        if (const std::string* description = stringMember(command, "description"))
            made.description = *description;
        const std::string* key =
            command.find("suggested_key") ? platformKey(command["suggested_key"]) : nullptr;
        // Only a suggestion that converts uses up a place. Once four have, later commands are
        // still listed, but without a key.
        if (key && suggestions < largestSuggestedKeys)
            if (auto accelerator = commandAccelerator(*key)) {
                ++suggestions;
                made.suggestedKey = *key;
                made.accelerator = *accelerator;
            }
        commands.push_back(std::move(made));
    }
    return commands;
}

void assignCommandKeys(std::vector<ExtensionCommand>& commands,
                       const std::function<bool(const std::string& accelerator)>& taken) {
    std::set<std::string> own;
    for (auto& command : commands) {
        // Cleared first, so a second run doesn't leave a shortcut from an earlier one.
        command.shortcut.clear();
        // The first command in the list wins a key two of them want. "Ctrl+Shift+Y" and
        // "Shift+Ctrl+Y" share the accelerator "<Control><Shift>y", so the second gets no
        // shortcut.
        if (command.accelerator.empty() || own.count(command.accelerator) || taken(command.accelerator))
            continue;
        own.insert(command.accelerator);
        command.shortcut = command.suggestedKey;
    }
}

JsonValue describeExtensionCommands(const std::vector<ExtensionCommand>& commands) {
    JsonValue described = JsonValue::array();
    for (const auto& command : commands)
        described.push_back(JsonValue::object(
            {{"name", command.name}, {"description", command.description}, {"shortcut", command.shortcut}}));
    return described;
}

bool isActionCommand(std::string_view name) {
    return name == "_execute_action" || name == "_execute_browser_action" || name == "_execute_page_action";
}

}  // namespace mirl
