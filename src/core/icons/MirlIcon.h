#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/BrowserPage.h"

namespace mirl {

class UserDefaults;

// The named icons of the interface. Each is drawn either as a glyph of the program's icon font
// or, in the "system" icon style, as a symbolic icon of the desktop's icon theme. The glyph text
// (the raw value) is a stored format: the weather cache keeps forecast icons by it.
enum class MirlIcon {
    back,
    forward,
    up,
    stop,
    chat,
    intelligence,
    document,
    quote,
    camera,
    reload,
    close,
    plus,
    globe,
    history,
    folder,
    favorite,
    pinned,
    favoriteFilled,
    profiles,
    advanced,
    pointer,
    zoomIn,
    zoomOut,
    search,
    settings,
    shield,
    lock,
    key,
    download,
    music,
    play,
    pause,
    volume,
    muted,
    sun,
    cloud,
    partlyCloudy,
    rain,
    snow,
    storm,
    fog,
    sleep,
    gameMode,
    powerSaver,
    batteryCharging,
    batteryLow,
    batteryHalf,
    batteryFull,
    sparkle,
    profile,
    privateMode,
    leaf,
    check,
    more,
    book,
    trash,
    external,
    extensionPuzzle,
    cookie,
    expand,
    collapse,
    rewind,
    fastForward,
    disclosureDown,
    disclosureUp,
    tray,
    edit,
    newChat,
    copy,
    dice,
    eye,
    insecure,
    info,
    sidebar,
    image,
    language,
    share,
    list
};

// All 78, in declaration order.
const std::vector<MirlIcon>& allMirlIcons();
// The glyph text: one code point, in UTF-8.
const std::string& rawValue(MirlIcon icon);
// The icon whose glyph text is exactly `text`; none for any other text.
std::optional<MirlIcon> mirlIconFromRawValue(std::string_view text);
// The name of the other platform's symbol, kept with the set.
std::string_view systemSymbolName(MirlIcon icon);
// The freedesktop symbolic icon that stands for it, recoloured like text.
std::string_view symbolicIconName(MirlIcon icon);

// The icon of each of the browser's own pages.
MirlIcon pageIcon(BrowserPage page);

// "mirl.iconStyle": "system" draws symbolic icons; anything else, or nothing, font glyphs.
constexpr std::string_view iconStyleKey = "mirl.iconStyle";
bool prefersSystemSymbols(const UserDefaults& defaults);

}  // namespace mirl
