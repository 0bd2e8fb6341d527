/*
 * Decides what a widget card's settings menu offers and what the gallery says about each kind. The
 * id text is matched against the known kinds to choose the items, while the size choices and the
 * hide title only single out the search bar. Stored personalisation is read for the item count and
 * the gallery, and nothing here changes it.
 */
#include "core/start/StartWidgetMenu.h"

#include <algorithm>

#include "core/start/StartWidgetEditing.h"

namespace mirl {

std::vector<StartWidgetMenuItem> startWidgetMenuItems(const std::string& id) {
    using I = StartWidgetMenuItem;
    std::vector<I> items{I::size};
    auto kind = startWidgetKindFromString(id);
    // An id that names no kind skips the switch and, like calendar and browsingTime, gets just
    // size and move.
    if (kind) switch (*kind) {
            case StartWidgetKind::search:
            case StartWidgetKind::notes:
            case StartWidgetKind::timer:
            case StartWidgetKind::stopwatch:
            case StartWidgetKind::battery:
                items.push_back(I::largerText);
                break;
            case StartWidgetKind::pins:
                items.insert(items.end(), {I::siteStyle, I::largerText, I::items});
                break;
            case StartWidgetKind::clock:
                items.insert(items.end(), {I::clock24Hour, I::clockSeconds, I::largerText});
                break;
            case StartWidgetKind::weather:
                items.insert(items.end(), {I::largerText, I::weatherSettings});
                break;
            case StartWidgetKind::recent:
            case StartWidgetKind::downloads:
                items.insert(items.end(), {I::largerText, I::items});
                break;
            case StartWidgetKind::checklist:
                items.insert(items.end(), {I::largerText, I::hideCompleted, I::items});
                break;
            case StartWidgetKind::worldClock:
                items.insert(items.end(), {I::largerText, I::places, I::clock24Hour});
                break;
            case StartWidgetKind::calendar:
            case StartWidgetKind::browsingTime:
                break;
        }
    items.push_back(I::move);
    return items;
}

std::vector<StartWidgetSize> startWidgetSizeChoices(const std::string& id) {
    if (id == "search") return {StartWidgetSize::banner};
    return {StartWidgetSize::small, StartWidgetSize::square, StartWidgetSize::wide, StartWidgetSize::tall,
            StartWidgetSize::large};
}

int startWidgetItemsShown(const Personalization& personalization, const std::string& id) {
    auto options = storedWidgetOptions(personalization, id);
    // The clamp runs on the 64-bit value before the cast, so a huge stored limit becomes 12
    // instead of being cut down to an int first; a stored 1 becomes 2.
    return options.itemLimit ? static_cast<int>(std::clamp<std::int64_t>(*options.itemLimit, 2, 12)) : 4;
}

std::string startWidgetHideTitle(const std::string& id, bool contextMenu) {
    return contextMenu && id == "search" ? "hide search bar" : "hide widget";
}

std::vector<StartGalleryRow> startGalleryRows(const Personalization& personalization) {
    // The visible list is fetched once and searched for every kind's id, so the rows keep the
    // order of the kinds, not the order on the page.
    auto visible = visibleWidgets(personalization);
    std::vector<StartGalleryRow> rows;
    for (auto kind : allStartWidgetKinds()) {
        bool added = std::find(visible.begin(), visible.end(), toString(kind)) != visible.end();
        rows.push_back(
            {kind, added,
             added ? std::string(title(kind)) + ", already added" : "add " + std::string(title(kind))});
    }
    return rows;
}

}  // namespace mirl
