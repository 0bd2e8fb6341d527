/*
 * Supplies the default start page widgets, the limits of the tint and transparency settings, and
 * the JSON form of the personalization. The default ids, sizes and positions are three views of
 * one table, so they name the same widgets. One field list drives both reading and writing.
 */
#include "core/model/Personalization.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

// Serves as the fallback both in limitedTintStrength() and in the JSON field, which keeps the two
// in step.
constexpr double defaultTintStrength = 0.06;

struct DefaultWidget {
    const char* id;
    StartWidgetSize size;
    std::int64_t column;
    std::int64_t row;
};

// A widget added here enters all three defaults at once. Ids must be unique: the maps would keep
// the first of two equal ids, while the list would hold both.
const DefaultWidget defaultLayout[] = {
    {"search", StartWidgetSize::banner, 0, 0},    {"clock", StartWidgetSize::square, 0, 2},
    {"weather", StartWidgetSize::square, 1, 2},   {"pins", StartWidgetSize::small, 2, 2},
    {"downloads", StartWidgetSize::square, 0, 3}, {"battery", StartWidgetSize::square, 1, 3},
    {"recent", StartWidgetSize::square, 2, 3},    {"worldClock", StartWidgetSize::square, 3, 3},
};

}  // namespace

// Keeps the order of the table, from "search" to "worldClock"; the two maps below are sorted by id
// instead.
std::vector<std::string> Personalization::defaultWidgets() {
    std::vector<std::string> ids;
    for (const auto& widget : defaultLayout) ids.emplace_back(widget.id);
    return ids;
}

std::map<std::string, StartWidgetSize> Personalization::defaultWidgetSizes() {
    std::map<std::string, StartWidgetSize> sizes;
    for (const auto& widget : defaultLayout) sizes.emplace(widget.id, widget.size);
    return sizes;
}

// Columns and rows count from 0: "weather" gets column 1, row 2.
std::map<std::string, StartWidgetPosition> Personalization::defaultWidgetPositions() {
    std::map<std::string, StartWidgetPosition> positions;
    for (const auto& widget : defaultLayout)
        positions.emplace(widget.id, StartWidgetPosition{widget.column, widget.row, 0});
    return positions;
}

// The range passed is 0 to 0.16, with 0.06 as the fallback.
double Personalization::limitedTintStrength(double value) {
    return limitedFinite(value, 0, 0.16, defaultTintStrength);
}

// Here the fallback is 0, the lower end of the range.
double Personalization::limitedWindowTransparency(double value) { return limitedFinite(value, 0, 1, 0); }

constexpr auto personalizationFields = [](auto& field, auto& personalization) {
    field("privateUsesProfileColor", personalization.privateUsesProfileColor);
    field("customTint", personalization.customTint);
    field("sidebarWeather", personalization.sidebarWeather);
    field("compactSidebarWeather", personalization.compactSidebarWeather);
    // This field is given only the finite-number rule, not the 0 to 0.16 range, which
    // limitedTintStrength() applies.
    field("tintStrength", personalization.tintStrength, finiteOr(defaultTintStrength));
    // Transparency uses finiteOrNone, so no default number is named for it, unlike the tint
    // strength.
    field("windowTransparency", personalization.windowTransparency, finiteOrNone);
    field("background", personalization.background);
    field("pinStyle", personalization.pinStyle);
    field("widgets", personalization.widgets);
    field("hiddenWidgets", personalization.hiddenWidgets);
    field("widgetSizes", personalization.widgetSizes);
    field("widgetOptions", personalization.widgetOptions);
    field("widgetPositions", personalization.widgetPositions);
    field("notes", personalization.notes);
    field("checklistItems", personalization.checklistItems);
};

void toJson(JsonWriter& out, const Personalization& value) { writeFields(out, value, personalizationFields); }
void fromJson(const JsonIn& in, Personalization& out) { readFields(in, out, personalizationFields); }

}  // namespace mirl
