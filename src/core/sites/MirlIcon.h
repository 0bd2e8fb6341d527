#pragma once

namespace mirl {

// The program's named icons that records refer to; views draw them with the icon font.
enum class MirlIcon {
    globe,
    search,
    history,
    download,
    favorite,
    favoriteFilled,
    pinned,
    cookie,
    settings,
    extensionPuzzle,
    profile,
    info,
    sidebar,
    book,
    back,
    volume,
    muted,
    more,
    disclosureDown,
    plus,
    close
};

}  // namespace mirl
