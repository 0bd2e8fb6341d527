#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/Personalization.h"
#include "core/model/StartWidgetOptions.h"
#include "core/model/StartWidgetPosition.h"
#include "core/model/StartWidgetSize.h"

namespace mirl {

// The operations of the start page on a profile's personalisation. Ids that name no widget
// kind stay in the stored lists but are never shown, placed or laid out.

// The ids to lay out: known kinds of `widgets`, not hidden, each once, in list order.
std::vector<std::string> visibleWidgets(const Personalization& personalization);
// Brings a widget back: appended when missing, every hidden copy removed; its size, options and
// cell stay. Unknown ids change nothing.
void showWidget(Personalization& personalization, const std::string& id);
// Adds the id to the hidden list once; nothing else is touched, so undo finds it as it was.
void hideWidget(Personalization& personalization, const std::string& id);
// Places a visible widget at a cell (clamped to columns 0...3, rows 0...128), freezing every
// other visible widget at the cell `positions` gives it; the widget outranks every stored
// placement, with a priority of at most 1,000,001.
void moveWidget(Personalization& personalization, const std::string& id, StartWidgetPosition cell,
                const std::map<std::string, StartWidgetPosition>& positions);
// "reset widget layout": the default widgets, sizes and places, no options, "tiles"; the
// notes, colours, background and the checklist stay.
void resetWidgetLayout(Personalization& personalization);
// The stored size: always a banner for "search", small when nothing is stored.
StartWidgetSize storedWidgetSize(const Personalization& personalization, const std::string& id);
// The stored options of a widget, or a record with every field absent.
StartWidgetOptions storedWidgetOptions(const Personalization& personalization, const std::string& id);
// Notes keep at most this many user-perceived characters.
inline constexpr std::size_t notesCharacterLimit = 10000;
void setNotes(Personalization& personalization, const std::string& text);

// The options a widget uses: the stored ones, with an item limit of 8 on the two-row sizes
// when none is stored.
StartWidgetOptions effectiveWidgetOptions(const Personalization& personalization, const std::string& id,
                                          StartWidgetSize size);
// Rows of the recent-tabs and downloads lists: the limit clamped to 2...12, 4 without one.
int listLimit(const StartWidgetOptions& effective);
// Favourites: clamped likewise, none without a limit (all of them).
std::optional<int> favoritesLimit(const StartWidgetOptions& effective);
// The notes editor's font size in points.
double notesFontSize(const StartWidgetOptions& effective, StartWidgetSize size);

// Which kind of content a widget id gets on its card, the first that matches.
enum class StartWidgetContent {
    search,
    clock,
    battery,
    browsingTime,
    calendar,
    checklist,
    worldClock,
    timing,
    weather,
    notes,
    recent,
    downloads,
    favorites,
};
StartWidgetContent startWidgetContent(const std::string& id);
// Ids of no kind scroll in their card; the rest stretch. The calendar stretches too: it places
// its date column in the room it gets, centred or at the top; so does the browsing-time card,
// which shows as much as the card's room holds.
bool startWidgetStretches(const std::string& id);

// The text without one leading "https://" or "http://" (either case); the rest keeps its case.
std::string displayAddress(const std::string& text);
// The recent-tabs widget: tabs with an address, the latest activated first (ties keep their
// order), at most `limit`; the indexes into the window's tab list.
struct RecentTabFacts {
    bool hasAddress = false;
    double lastActivated = 0;
};
std::vector<std::size_t> recentTabOrder(const std::vector<RecentTabFacts>& tabs, int limit);
// How many of a card's list rows, from the first, fit whole in `room` points, `spacing` apart:
// a row that would be cut is left out with the ones after it.
std::size_t startRowsThatFit(const std::vector<double>& rowHeights, double spacing, double room);

}  // namespace mirl
