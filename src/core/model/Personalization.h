#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/ProfileColor.h"
#include "core/model/StartChecklistItem.h"
#include "core/model/StartWidgetOptions.h"
#include "core/model/StartWidgetPosition.h"
#include "core/model/StartWidgetSize.h"

namespace mirl {

// A profile's look and start page: tint, transparency, sidebar weather, background, pin style
// and the widget layout with the notes and checklist contents. A new record carries the
// default layout of eight widgets; a stored record is read as stored (no defaults filled in).
struct Personalization {
    std::optional<bool> privateUsesProfileColor;
    std::optional<ProfileColor> customTint;
    std::optional<bool> sidebarWeather;
    std::optional<bool> compactSidebarWeather;
    double tintStrength = 0.06;
    std::optional<double> windowTransparency;
    // "profile", or "image:" followed by a stored file name.
    std::string background = "profile";
    std::string pinStyle = "tiles";
    // Widget ids (raw values of StartWidgetKind), kept as text and not checked.
    std::vector<std::string> widgets = defaultWidgets();
    std::vector<std::string> hiddenWidgets;
    std::optional<std::map<std::string, StartWidgetSize>> widgetSizes = defaultWidgetSizes();
    std::optional<std::map<std::string, StartWidgetOptions>> widgetOptions;
    std::optional<std::map<std::string, StartWidgetPosition>> widgetPositions = defaultWidgetPositions();
    std::string notes;
    std::optional<std::vector<StartChecklistItem>> checklistItems;

    static std::vector<std::string> defaultWidgets();
    static std::map<std::string, StartWidgetSize> defaultWidgetSizes();
    static std::map<std::string, StartWidgetPosition> defaultWidgetPositions();

    // The values a profile update stores: the tint strength limited to 0...0.16 (0.06 when not
    // finite), the transparency to 0...1 (0 when not finite).
    static double limitedTintStrength(double value);
    static double limitedWindowTransparency(double value);

    // Exact, field by field: doubles without tolerance, so NaN is equal to nothing.
    bool operator==(const Personalization&) const = default;
};

// Numbers that are not finite are written as finite ones (the tint strength as 0.06, the
// transparency left out), so one bad value cannot stop the session from being saved.
void toJson(JsonWriter& out, const Personalization& value);
void fromJson(const JsonIn& in, Personalization& out);

}  // namespace mirl
