#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/web/PageNavigation.h"

namespace mirl {

// The input event that led to a command, as the window saw it last.
struct CommandTrigger {
    enum class Kind { leftMouseDown, leftMouseUp, rightMouseDown, rightMouseUp, keyDown, other };
    Kind kind = Kind::other;
    // Seconds between the event and the command; negative when the event claims to be later.
    double age = 0;
    // The desktop's automatic repeat of a held key.
    bool repeat = false;
    // The key's text without modifiers, lower-cased ("s").
    std::string key;
    ModifierKeys modifiers;
};

// Whether a save of the page was asked for by the user just now: a click, or the save keys
// (Ctrl+Shift+S) unless a menu is open or assistive technology runs, within the last second and
// not a key repeat. Without any event only assistive technology may save.
bool savePageGestureAllowed(const std::optional<CommandTrigger>& trigger, bool assistive, bool menuOpen);

enum class SavedPageFormat { html, archive };

// What a save writes to `path`: the page's HTML for the extension "html" exactly, else an archive
// of the page and its resources.
SavedPageFormat savedPageFormat(const std::filesystem::path& path);

// The file name proposed for saving a page titled `title`: the title made safe for a file name
// (no path separators, control or direction characters, at most 200 bytes), then ".mhtml".
std::string proposedSaveName(std::string_view title);

// The title of the save panel.
inline constexpr const char* savePanelTitle = "save page";

}  // namespace mirl
