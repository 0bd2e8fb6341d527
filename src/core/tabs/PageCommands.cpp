/*
 * Gates page saving and chooses its format and proposed name. The three public functions share no
 * state and can be called in any order. The name builder walks a title character by character,
 * with decodeAt finding each character's length and unsafeInFileName deciding whether it is kept
 * or replaced.
 */
#include "core/tabs/PageCommands.h"

#include <cstdint>

namespace mirl {

bool savePageGestureAllowed(const std::optional<CommandTrigger>& trigger, bool assistive, bool menuOpen) {
    if (!trigger) return assistive;
    // Ages of exactly 0 and exactly 1 second both pass.
    if (trigger->age < 0 || trigger->age > 1) return false;
    using Kind = CommandTrigger::Kind;
    switch (trigger->kind) {
    case Kind::leftMouseDown: case Kind::leftMouseUp: case Kind::rightMouseDown: case Kind::rightMouseUp:
        return true;
    case Kind::keyDown:
        if (trigger->repeat) return false;
        if (assistive || menuOpen) return true;
        // All four modifiers are compared, so Alt held along with Ctrl+Shift+S refuses the save.
        return trigger->key == "s" &&
               trigger->modifiers == ModifierKeys{.command = true, .option = false, .shift = true, .control = false};
    case Kind::other:
        return false;
    }
    return false;
}

SavedPageFormat savedPageFormat(const std::filesystem::path& path) {
    // The comparison is case-sensitive: "a.HTML" is saved as an archive.
    return path.extension() == ".html" ? SavedPageFormat::html : SavedPageFormat::archive;
}

namespace {

// Decodes one UTF-8 sequence at `i`; malformed bytes come back as U+FFFD, one at a time.
char32_t decodeAt(std::string_view text, std::size_t& i, std::size_t& length) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t count = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (count == 0 || i + count > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask strips the length marker from the lead byte. For E2 82 AC, count is 3 and 0x7F >> 3
    // is 0x0F, so value goes 0x2, 0x82, 0x20AC.
    char32_t value = count == 1 ? byte : byte & (0x7F >> count);
    for (std::size_t k = 1; k < count; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh as a possible start.
            length = 1;
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    length = count;
    return value;
}

bool unsafeInFileName(char32_t c) {
    return c == '/' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFFFD;
}

}  // namespace

std::string proposedSaveName(std::string_view title) {
    constexpr std::size_t maxBytes = 200;
    std::string name;
    for (std::size_t i = 0; i < title.size();) {
        std::size_t length = 1;
        char32_t c = decodeAt(title, i, length);
        std::string_view piece = unsafeInFileName(c) ? std::string_view("_") : title.substr(i, length);
        i += length;
        // Stopping before a piece that would not fit keeps a multi-byte character from being cut
        // in half.
        if (name.size() + piece.size() > maxBytes) break;
        name += piece;
    }
    auto first = name.find_first_not_of(" .");
    auto last = name.find_last_not_of(' ');
    // Dots are trimmed only at the front, spaces at both ends: " ..a. " becomes "a.". A title of
    // nothing but dots and spaces ends up as "page".
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (name.empty()) name = "page";
    return name + ".mhtml";
}

}  // namespace mirl
