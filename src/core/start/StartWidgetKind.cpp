/*
 * Holds the fixed texts of the widget kinds and translates between a kind and its id. The id table
 * is searched in both directions, while title, symbol and detail come from a second table indexed
 * by the kind's number, so a new kind needs a row in both.
 */
#include "core/start/StartWidgetKind.h"

#include "core/base/EnumText.h"

namespace mirl {

namespace {

// These ids are what personalisations and drag payloads carry. Changing one makes stored widgets
// unknown, and visibleWidgets then skips them. An id can differ from the title: "pins" is shown as
// "favorites".
const EnumText<StartWidgetKind> kindTexts[] = {
    {StartWidgetKind::search, "search"},       {StartWidgetKind::pins, "pins"},
    {StartWidgetKind::clock, "clock"},         {StartWidgetKind::weather, "weather"},
    {StartWidgetKind::recent, "recent"},       {StartWidgetKind::notes, "notes"},
    {StartWidgetKind::calendar, "calendar"},   {StartWidgetKind::downloads, "downloads"},
    {StartWidgetKind::checklist, "checklist"}, {StartWidgetKind::worldClock, "worldClock"},
    {StartWidgetKind::timer, "timer"},         {StartWidgetKind::stopwatch, "stopwatch"},
    {StartWidgetKind::battery, "battery"},     {StartWidgetKind::browsingTime, "browsingTime"},
};

// The texts a person sees for one kind, apart from the stored id, so they can be reworded without
// touching saved data.
struct KindText {
    const char* title;
    const char* symbol;
    const char* detail;
};

// In the order of the kinds.
const KindText kindDescriptions[] = {
    {"search or surf…", "magnifyingglass", "open the wonderbar"},
    {"favorites", "star", "saved websites"},
    {"clock", "clock", "time and date at a glance"},
    {"weather", "cloud.sun", "a forecast for your chosen city"},
    {"recent tabs", "clock.arrow.circlepath", "pick up an open page"},
    {"notes", "note.text", "a small, local scratchpad"},
    {"today", "calendar", "the week around today"},
    {"downloads", "arrow.down.circle", "recent transfers in this profile"},
    {"checklist", "checklist", "a few things to get done, kept locally"},
    {"world clock", "globe", "the time in places you choose"},
    {"timer", "timer", "a countdown with a chime while mirl is open"},
    {"stopwatch", "stopwatch", "keep track of elapsed time"},
    {"battery", "battery.75percent", "battery level and power saver status"},
    {"browsing time", "hourglass", "opt-in site totals, kept on this computer"},
};

}  // namespace

// The index is not checked against the table's length: a row out of place gives a kind another
// one's texts, and a missing row reads past the end.
const char* title(StartWidgetKind kind) { return kindDescriptions[static_cast<int>(kind)].title; }
const char* systemSymbolName(StartWidgetKind kind) { return kindDescriptions[static_cast<int>(kind)].symbol; }
const char* detail(StartWidgetKind kind) { return kindDescriptions[static_cast<int>(kind)].detail; }
// An id of no kind is shown as it stands, so a title is available for any stored id.
std::string startWidgetTitle(std::string_view id) {
    if (auto kind = startWidgetKindFromString(id)) return title(*kind);
    return std::string(id);
}

const char* toString(StartWidgetKind kind) { return enumToText(kindTexts, kind); }
// Empty for an id outside the table; the editing and drop code uses this as its test for a known
// widget.
std::optional<StartWidgetKind> startWidgetKindFromString(std::string_view text) {
    return enumFromText(kindTexts, text);
}
const std::vector<StartWidgetKind>& allStartWidgetKinds() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const auto all = enumCases(kindTexts);
    return all;
}

}  // namespace mirl
