#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/Personalization.h"
#include "core/start/StartWidgetKind.h"

namespace mirl {

// The settings items of a widget card, in the order its settings button and context menu list
// them; "size" comes first and "move" last for every kind.
enum class StartWidgetMenuItem {
    size,
    clock24Hour,
    clockSeconds,
    siteStyle,
    largerText,
    hideCompleted,
    places,
    items,
    weatherSettings,
    move,
};
std::vector<StartWidgetMenuItem> startWidgetMenuItems(const std::string& id);
// Every size but the banner; the search bar only has the banner.
std::vector<StartWidgetSize> startWidgetSizeChoices(const std::string& id);
inline const std::vector<int> startWidgetItemChoices = {2, 4, 8, 12};
inline const std::vector<std::string> startPinStyles = {"tiles", "chips", "list"};
// The "items" picker's value: the stored limit clamped to 2...12, 4 without one.
int startWidgetItemsShown(const Personalization& personalization, const std::string& id);
// The settings section "weather settings…" opens: the one that holds the weather settings.
inline constexpr const char* startWeatherSettingsPane = "sidebar";
// "hide search bar" for the search widget's context menu, "hide widget" everywhere else.
std::string startWidgetHideTitle(const std::string& id, bool contextMenu);

// One row of the gallery: every kind in order, marked when it is on the page.
struct StartGalleryRow {
    StartWidgetKind kind;
    bool added = false;
    // "<title>, already added" or "add <title>".
    std::string accessibleLabel;
};
std::vector<StartGalleryRow> startGalleryRows(const Personalization& personalization);

}  // namespace mirl
