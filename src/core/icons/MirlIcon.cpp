/*
 * Maps each icon to a glyph, a system symbol name and a symbolic icon name, and picks the icon
 * that stands for each browser page. One table holds it all, and lookups by icon use the enum's
 * numeric value as the row index, so table and enum must keep the same order. The glyph, turned
 * into UTF-8 text, doubles as the icon's raw value and can be mapped back to the icon. Lists
 * derived from the table are built at first use and then kept until the program ends.
 */
#include "core/icons/MirlIcon.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/base/UserDefaults.h"

namespace mirl {

namespace {

// One icon in its three forms. The pointers are to string literals, so they stay valid for the
// whole run and can be handed out as views.
struct IconRow {
    MirlIcon icon;
    // Only the first code point is used, so a glyph made of several, such as one with a variation
    // selector, would lose the rest. Values from U+E000 to U+F8FF, like the pointer's U+E504, lie
    // in Unicode's private use area and draw as intended only with a font that defines them.
    const char32_t* glyph;
    const char* systemSymbol;
    const char* symbolicIcon;
};

// Row n must belong to the icon whose enum value is n. If the rows for back and forward were
// swapped, row(MirlIcon::back) would give the right arrow. A new icon therefore goes to the same
// place here as in the enum, with a glyph no other row has, or the way back from text to icon
// becomes ambiguous.
constexpr IconRow rows[] = {
    {MirlIcon::back, U"\U00002190", "arrow.left", "go-previous-symbolic"},
    {MirlIcon::forward, U"\U00002192", "arrow.right", "go-next-symbolic"},
    {MirlIcon::up, U"\U00002191", "arrow.up", "go-up-symbolic"},
    {MirlIcon::stop, U"\U000023F9", "stop.fill", "media-playback-stop-symbolic"},
    {MirlIcon::chat, U"\U0001F4AC", "bubble.right", "chat-message-new-symbolic"},
    {MirlIcon::intelligence, U"\U0001FA84", "wand.and.sparkles", "applications-science-symbolic"},
    {MirlIcon::document, U"\U0001F4DC", "doc.text", "x-office-document-symbolic"},
    {MirlIcon::quote, U"\U0000275E", "text.quote", "insert-text-symbolic"},
    {MirlIcon::camera, U"\U0001F4F7", "camera", "camera-photo-symbolic"},
    {MirlIcon::reload, U"\U000021BB", "arrow.clockwise", "view-refresh-symbolic"},
    {MirlIcon::close, U"\U00002717", "xmark", "window-close-symbolic"},
    {MirlIcon::plus, U"\U0000002B", "plus", "list-add-symbolic"},
    {MirlIcon::globe, U"\U0001F310", "globe", "web-browser-symbolic"},
    {MirlIcon::history, U"\U0001F550", "clock", "document-open-recent-symbolic"},
    {MirlIcon::folder, U"\U0001F4C1", "folder", "folder-symbolic"},
    {MirlIcon::favorite, U"\U00002606", "star", "non-starred-symbolic"},
    {MirlIcon::pinned, U"\U0001F4CC", "pin", "view-pin-symbolic"},
    {MirlIcon::favoriteFilled, U"\U00002605", "star.fill", "starred-symbolic"},
    {MirlIcon::profiles, U"\U0001F465", "person.2", "system-users-symbolic"},
    {MirlIcon::advanced, U"\U0001F527", "wrench", "applications-engineering-symbolic"},
    {MirlIcon::pointer, U"\U0000E504", "cursorarrow", "input-mouse-symbolic"},
    {MirlIcon::zoomIn, U"\U0000EA00", "plus.magnifyingglass", "zoom-in-symbolic"},
    {MirlIcon::zoomOut, U"\U0000EA01", "minus.magnifyingglass", "zoom-out-symbolic"},
    {MirlIcon::search, U"\U0001F50D", "magnifyingglass", "system-search-symbolic"},
    {MirlIcon::settings, U"\U00002699", "gearshape", "emblem-system-symbolic"},
    {MirlIcon::shield, U"\U0001F6E1", "shield", "security-high-symbolic"},
    {MirlIcon::lock, U"\U0001F512", "lock", "channel-secure-symbolic"},
    {MirlIcon::key, U"\U0001F511", "key", "dialog-password-symbolic"},
    {MirlIcon::download, U"\U0000E508", "tray.and.arrow.down", "folder-download-symbolic"},
    {MirlIcon::music, U"\U0001F3B6", "music.note", "emblem-music-symbolic"},
    {MirlIcon::play, U"\U0000EC03", "play.fill", "media-playback-start-symbolic"},
    {MirlIcon::pause, U"\U0000EC07", "pause.fill", "media-playback-pause-symbolic"},
    {MirlIcon::volume, U"\U0001F509", "speaker.wave.2", "audio-volume-medium-symbolic"},
    {MirlIcon::muted, U"\U0001F507", "speaker.slash", "audio-volume-muted-symbolic"},
    {MirlIcon::sun, U"\U00002600", "sun.max", "weather-clear-symbolic"},
    {MirlIcon::cloud, U"\U00002601", "cloud", "weather-overcast-symbolic"},
    {MirlIcon::partlyCloudy, U"\U000026C5", "cloud.sun", "weather-few-clouds-symbolic"},
    {MirlIcon::rain, U"\U0001F327", "cloud.rain", "weather-showers-symbolic"},
    {MirlIcon::snow, U"\U00002744", "snowflake", "weather-snow-symbolic"},
    {MirlIcon::storm, U"\U000026C8", "cloud.bolt.rain", "weather-storm-symbolic"},
    {MirlIcon::fog, U"\U0001F32B", "cloud.fog", "weather-fog-symbolic"},
    {MirlIcon::sleep, U"\U0001F4A4", "zzz", "weather-clear-night-symbolic"},
    {MirlIcon::gameMode, U"\U0001F3AE", "gamecontroller", "input-gaming-symbolic"},
    {MirlIcon::powerSaver, U"\U0001F50B", "battery.75percent", "power-profile-power-saver-symbolic"},
    {MirlIcon::batteryCharging, U"\U0000E600", "battery.100percent.bolt", "battery-full-charging-symbolic"},
    {MirlIcon::batteryLow, U"\U0000E601", "battery.25percent", "battery-low-symbolic"},
    {MirlIcon::batteryHalf, U"\U0000E602", "battery.50percent", "battery-good-symbolic"},
    {MirlIcon::batteryFull, U"\U0000E603", "battery.100percent", "battery-full-symbolic"},
    {MirlIcon::sparkle, U"\U00002728", "sparkles", "emblem-favorite-symbolic"},
    {MirlIcon::profile, U"\U0001F464", "person", "avatar-default-symbolic"},
    {MirlIcon::privateMode, U"\U0000E104", "eye.slash", "view-conceal-symbolic"},
    {MirlIcon::leaf, U"\U0001F331", "leaf", "emoji-nature-symbolic"},
    {MirlIcon::check, U"\U00002713", "checkmark", "object-select-symbolic"},
    {MirlIcon::more, U"\U00002026", "ellipsis", "view-more-horizontal-symbolic"},
    {MirlIcon::book, U"\U0001F4D6", "book", "accessories-dictionary-symbolic"},
    {MirlIcon::trash, U"\U0001F5D1", "trash", "user-trash-symbolic"},
    {MirlIcon::external, U"\U00002197", "arrow.up.right", "go-jump-symbolic"},
    {MirlIcon::extensionPuzzle, U"\U0001F9E9", "puzzlepiece.extension", "application-x-addon-symbolic"},
    // A cookie where the font has one; the icon theme has none, so its privacy icon stands in.
    {MirlIcon::cookie, U"\U0001F36A", "circle.dotted", "preferences-system-privacy-symbolic"},
    {MirlIcon::expand, U"\U00002922", "arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
    {MirlIcon::collapse, U"\U00002921", "arrow.down.right.and.arrow.up.left", "view-restore-symbolic"},
    {MirlIcon::rewind, U"\U0000EC00", "gobackward.15", "media-seek-backward-symbolic"},
    {MirlIcon::fastForward, U"\U0000EC04", "goforward.15", "media-seek-forward-symbolic"},
    {MirlIcon::disclosureDown, U"\U0000203A", "chevron.down", "pan-down-symbolic"},
    {MirlIcon::disclosureUp, U"\U00002039", "chevron.up", "pan-up-symbolic"},
    {MirlIcon::tray, U"\U0000EC12", "rectangle.split.2x1", "view-dual-symbolic"},
    {MirlIcon::edit, U"\U0000270F", "pencil", "document-edit-symbolic"},
    {MirlIcon::newChat, U"\U0000E505", "square.and.pencil", "text-editor-symbolic"},
    {MirlIcon::copy, U"\U0001F4D3", "document.on.clipboard", "edit-copy-symbolic"},
    {MirlIcon::dice, U"\U0001F3B2", "dice", "applications-games-symbolic"},
    {MirlIcon::eye, U"\U0001F441", "eye", "view-reveal-symbolic"},
    {MirlIcon::insecure, U"\U0001F513", "lock.open", "channel-insecure-symbolic"},
    {MirlIcon::info, U"\U000024D8", "info.circle", "dialog-information-symbolic"},
    {MirlIcon::sidebar, U"\U000025E7", "sidebar.left", "sidebar-show-symbolic"},
    {MirlIcon::image, U"\U0001F3DE", "photo", "image-x-generic-symbolic"},
    {MirlIcon::language, U"\U0001F5E3", "character.bubble", "preferences-desktop-locale-symbolic"},
    {MirlIcon::share, U"\U0000E509", "square.and.arrow.up", "emblem-shared-symbolic"},
    {MirlIcon::list, U"\U0000E700", "list.bullet", "view-list-bullet-symbolic"},
};
// Catches a row added or lost, but not two rows in the wrong order; the number has to change with
// the table.
static_assert(std::size(rows) == 78);

// There is no bounds check: a value cast from a number outside the enum would read past the table.
const IconRow& row(MirlIcon icon) { return rows[static_cast<std::size_t>(icon)]; }

// The glyphs as UTF-8, in table order, so that an index here is also an index into the rows. Being
// a static local, the list is built once even when several threads ask first, and references into
// it stay valid.
const std::vector<std::string>& glyphTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const auto& r : rows) {
            std::string text;
            appendUtf8(text, r.glyph[0]);
            out.push_back(std::move(text));
        }
        return out;
    }();
    return texts;
}

}  // namespace

// Lists the icons in table order; the reference stays valid until the program ends.
const std::vector<MirlIcon>& allMirlIcons() {
    static const std::vector<MirlIcon> icons = [] {
        std::vector<MirlIcon> out;
        for (const auto& r : rows) out.push_back(r.icon);
        return out;
    }();
    return icons;
}

// For back this is the three bytes E2 86 90, the UTF-8 form of U+2190; for plus it is the single
// byte 2B. Changing a glyph in the table changes this value, and text made from the old glyph then
// no longer finds its icon.
const std::string& rawValue(MirlIcon icon) { return glyphTexts()[static_cast<std::size_t>(icon)]; }

// Undoes rawValue by a linear search that compares whole texts byte by byte; unknown text gives
// none, and of two equal glyphs the first row would win. "+" is found at index 11, and rows[11] is
// plus.
std::optional<MirlIcon> mirlIconFromRawValue(std::string_view text) {
    const auto& texts = glyphTexts();
    auto it = std::find(texts.begin(), texts.end(), text);
    if (it == texts.end()) return std::nullopt;
    return rows[it - texts.begin()].icon;
}

std::string_view systemSymbolName(MirlIcon icon) { return row(icon).systemSymbol; }

std::string_view symbolicIconName(MirlIcon icon) { return row(icon).symbolicIcon; }

// Has no default case, so compilers that check switches over enums can point out a page that was
// added without an icon.
MirlIcon pageIcon(BrowserPage page) {
    switch (page) {
        case BrowserPage::web:
            return MirlIcon::globe;
        case BrowserPage::ask:
            return MirlIcon::search;
        case BrowserPage::history:
            return MirlIcon::history;
        case BrowserPage::downloads:
            return MirlIcon::download;
        case BrowserPage::favorites:
            return MirlIcon::favorite;
        case BrowserPage::cookies:
            return MirlIcon::cookie;
        case BrowserPage::settings:
            return MirlIcon::settings;
        case BrowserPage::extensions:
            return MirlIcon::extensionPuzzle;
        case BrowserPage::profiles:
            return MirlIcon::profile;
        case BrowserPage::about:
            return MirlIcon::info;
    }
    // Reached only with a value that is none of the named pages; it gets the same icon as a web
    // page.
    return MirlIcon::globe;
}

// Needs exactly "system", in lower case; any other stored text means no.
bool prefersSystemSymbols(const UserDefaults& defaults) {
    return defaults.string(std::string(iconStyleKey)) == "system";
}

}  // namespace mirl
