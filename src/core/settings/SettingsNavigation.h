#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/icons/MirlIcon.h"

namespace mirl {

// The twelve settings sections in sidebar and keyboard order: Ctrl+1 to Ctrl+9 reach the first
// nine, the arrow keys step through all of them without wrapping.
const std::vector<std::string>& settingsSectionOrder();
bool isSettingsSection(std::string_view key);

// What a key typed in the settings window asks for: a section (Ctrl+digit) or the search field
// (Ctrl+F).
struct SettingsShortcut {
    enum class Kind { section, search };
    Kind kind = Kind::search;
    std::string section;

    static SettingsShortcut toSection(std::string key) { return {Kind::section, std::move(key)}; }
    static SettingsShortcut search() { return {Kind::search, {}}; }
    bool operator==(const SettingsShortcut& other) const {
        return kind == other.kind && (kind == Kind::search || section == other.section);
    }
};

// The modifiers that decide a shortcut; Caps Lock and Num Lock play no part.
struct SettingsKeyModifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

// The shortcut of a key press: Ctrl alone with "f" (any case) or a digit 1 to 9; anything else
// is none and goes on to the window's own handling.
std::optional<SettingsShortcut> settingsShortcut(const std::optional<std::string>& characters,
                                                 SettingsKeyModifiers modifiers);
// The section one step (+1 or -1) from `key`; none past either end, for an unknown key or for
// another offset.
std::optional<std::string> settingsSectionAdjacentTo(std::string_view key, int offset);

// The sidebar's and the heading's facts of a section. An unknown key reads as "advanced".
MirlIcon settingsSectionIcon(std::string_view key);
const char* settingsSectionSubtitle(std::string_view key);
// Whether the section's heading carries the "all profiles" badge.
bool settingsSectionAppliesToAllProfiles(std::string_view key);
// The tooltip of a sidebar row: the key, with its shortcut for the first nine.
std::string settingsSectionTooltip(std::string_view key);

}  // namespace mirl
