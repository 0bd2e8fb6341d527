#include "core/model/Personalization.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

constexpr double defaultTintStrength = 0.06;

struct DefaultWidget {
    const char* id;
    StartWidgetSize size;
    std::int64_t column;
    std::int64_t row;
};

const DefaultWidget defaultLayout[] = {
    {"search", StartWidgetSize::banner, 0, 0},    {"clock", StartWidgetSize::square, 0, 2},
    {"weather", StartWidgetSize::square, 1, 2},   {"pins", StartWidgetSize::small, 2, 2},
    {"downloads", StartWidgetSize::square, 0, 3}, {"battery", StartWidgetSize::square, 1, 3},
    {"recent", StartWidgetSize::square, 2, 3},    {"worldClock", StartWidgetSize::square, 3, 3},
};

}  // namespace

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

std::map<std::string, StartWidgetPosition> Personalization::defaultWidgetPositions() {
    std::map<std::string, StartWidgetPosition> positions;
    for (const auto& widget : defaultLayout)
        positions.emplace(widget.id, StartWidgetPosition{widget.column, widget.row, 0});
    return positions;
}

double Personalization::limitedTintStrength(double value) {
    return limitedFinite(value, 0, 0.16, defaultTintStrength);
}

double Personalization::limitedWindowTransparency(double value) { return limitedFinite(value, 0, 1, 0); }

void toJson(JsonWriter& out, const Personalization& value) {
    out.beginObject();
    putOptional(out, "privateUsesProfileColor", value.privateUsesProfileColor);
    putOptional(out, "customTint", value.customTint);
    putOptional(out, "sidebarWeather", value.sidebarWeather);
    putOptional(out, "compactSidebarWeather", value.compactSidebarWeather);
    putMember(out, "tintStrength", finiteOr(value.tintStrength, defaultTintStrength));
    putOptional(out, "windowTransparency", finiteOrNone(value.windowTransparency));
    putMember(out, "background", value.background);
    putMember(out, "pinStyle", value.pinStyle);
    putMember(out, "widgets", value.widgets);
    putMember(out, "hiddenWidgets", value.hiddenWidgets);
    putOptional(out, "widgetSizes", value.widgetSizes);
    putOptional(out, "widgetOptions", value.widgetOptions);
    putOptional(out, "widgetPositions", value.widgetPositions);
    putMember(out, "notes", value.notes);
    putOptional(out, "checklistItems", value.checklistItems);
    out.endObject();
}

void fromJson(const JsonIn& in, Personalization& out) {
    out.privateUsesProfileColor = in.getOptional<bool>("privateUsesProfileColor");
    out.customTint = in.getOptional<ProfileColor>("customTint");
    out.sidebarWeather = in.getOptional<bool>("sidebarWeather");
    out.compactSidebarWeather = in.getOptional<bool>("compactSidebarWeather");
    out.tintStrength = in.get<double>("tintStrength");
    out.windowTransparency = in.getOptional<double>("windowTransparency");
    out.background = in.get<std::string>("background");
    out.pinStyle = in.get<std::string>("pinStyle");
    out.widgets = in.get<std::vector<std::string>>("widgets");
    out.hiddenWidgets = in.get<std::vector<std::string>>("hiddenWidgets");
    out.widgetSizes = in.getOptional<std::map<std::string, StartWidgetSize>>("widgetSizes");
    out.widgetOptions = in.getOptional<std::map<std::string, StartWidgetOptions>>("widgetOptions");
    out.widgetPositions = in.getOptional<std::map<std::string, StartWidgetPosition>>("widgetPositions");
    out.notes = in.get<std::string>("notes");
    out.checklistItems = in.getOptional<std::vector<StartChecklistItem>>("checklistItems");
}

}  // namespace mirl
