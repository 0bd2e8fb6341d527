#include "core/start/StartWidgetKind.h"

#include "core/base/EnumText.h"

namespace mirl {

namespace {

const EnumText<StartWidgetKind> kindTexts[] = {
    {StartWidgetKind::search, "search"},       {StartWidgetKind::pins, "pins"},
    {StartWidgetKind::clock, "clock"},         {StartWidgetKind::weather, "weather"},
    {StartWidgetKind::recent, "recent"},       {StartWidgetKind::notes, "notes"},
    {StartWidgetKind::calendar, "calendar"},   {StartWidgetKind::downloads, "downloads"},
    {StartWidgetKind::checklist, "checklist"}, {StartWidgetKind::worldClock, "worldClock"},
    {StartWidgetKind::timer, "timer"},         {StartWidgetKind::stopwatch, "stopwatch"},
    {StartWidgetKind::battery, "battery"},     {StartWidgetKind::browsingTime, "browsingTime"},
};

}  // namespace

const char* toString(StartWidgetKind kind) { return enumToText(kindTexts, kind); }
std::optional<StartWidgetKind> startWidgetKindFromString(std::string_view text) {
    return enumFromText(kindTexts, text);
}
const std::vector<StartWidgetKind>& allStartWidgetKinds() {
    static const auto all = enumCases(kindTexts);
    return all;
}

}  // namespace mirl
