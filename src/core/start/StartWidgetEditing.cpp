/*
 * Edits and reads the start page's part of a Personalization, and works out from it what the cards
 * show. The editing functions change the object they are given in memory and leave saving to the
 * caller. visibleWidgets decides what counts as on the page, and moveWidget relies on it; stored
 * options pass through effectiveWidgetOptions before the limit and font functions use them. The
 * functions at the end work on plain values: addresses, tab facts and row heights.
 */
#include "core/start/StartWidgetEditing.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/base/UnicodeText.h"
#include "core/start/StartWidgetKind.h"

namespace mirl {

std::vector<std::string> visibleWidgets(const Personalization& personalization) {
    std::set<std::string> hidden(personalization.hiddenWidgets.begin(), personalization.hiddenWidgets.end());
    std::set<std::string> kept;
    std::vector<std::string> result;
    for (const auto& id : personalization.widgets) {
        // The insertion doubles as the test for repeats: clock, notes, clock with notes hidden
        // gives just clock.
        if (!startWidgetKindFromString(id) || hidden.count(id) || !kept.insert(id).second) continue;
        result.push_back(id);
    }
    return result;
}

void showWidget(Personalization& personalization, const std::string& id) {
    if (!startWidgetKindFromString(id)) return;
    auto& widgets = personalization.widgets;
    // A widget that was merely hidden is still in the list and returns to its old place in the
    // order.
    if (std::find(widgets.begin(), widgets.end(), id) == widgets.end()) widgets.push_back(id);
    std::erase(personalization.hiddenWidgets, id);
}

void hideWidget(Personalization& personalization, const std::string& id) {
    auto& hidden = personalization.hiddenWidgets;
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end()) hidden.push_back(id);
}

// Replaces the whole position map, so stored cells of widgets that are not visible are dropped. An
// id that is not visible changes nothing.
void moveWidget(Personalization& personalization, const std::string& id, StartWidgetPosition cell,
                const std::map<std::string, StartWidgetPosition>& positions) {
    auto visible = visibleWidgets(personalization);
    if (std::find(visible.begin(), visible.end(), id) == visible.end()) return;
    std::set<std::string> visibleSet(visible.begin(), visible.end());
    std::map<std::string, StartWidgetPosition> next;
    // The moved widget's old cell may be copied here as well; it is overwritten below.
    for (const auto& [key, position] : positions)
        if (visibleSet.count(key)) next[key] = position;
    std::int64_t priority = 1;
    if (personalization.widgetPositions && !personalization.widgetPositions->empty()) {
        // The first entry sets the maximum whatever its sign, so priorities of -5 and -2 give -2
        // and the moved widget gets -1.
        std::int64_t highest = 0;
        bool first = true;
        for (const auto& entry : *personalization.widgetPositions) {
            if (first || entry.second.priority > highest) highest = entry.second.priority;
            first = false;
        }
        // Capping before adding keeps the sum from overflowing on a huge stored priority; an
        // ordinary 41 gives 42.
        priority = std::min<std::int64_t>(highest, 1000000) + 1;
    }
    // A cell at column 5, row -1 lands at column 3, row 0.
    next[id] = {std::clamp<std::int64_t>(cell.column, 0, 3), std::clamp<std::int64_t>(cell.row, 0, 128),
                priority};
    personalization.widgetPositions = std::move(next);
}

void resetWidgetLayout(Personalization& personalization) {
    // A freshly built object supplies the defaults, so they are defined in one place. A new layout
    // field has to be copied here too, or a reset leaves it as it was.
    Personalization defaults;
    personalization.pinStyle = defaults.pinStyle;
    personalization.widgets = defaults.widgets;
    personalization.hiddenWidgets = defaults.hiddenWidgets;
    personalization.widgetSizes = defaults.widgetSizes;
    personalization.widgetOptions = defaults.widgetOptions;
    personalization.widgetPositions = defaults.widgetPositions;
    // The checklist is the user's content, as the notes are: the caption promises to keep it.
}

StartWidgetSize storedWidgetSize(const Personalization& personalization, const std::string& id) {
    if (id == "search") return StartWidgetSize::banner;
    if (personalization.widgetSizes)
        if (auto found = personalization.widgetSizes->find(id); found != personalization.widgetSizes->end())
            return found->second;
    return StartWidgetSize::small;
}

StartWidgetOptions storedWidgetOptions(const Personalization& personalization, const std::string& id) {
    if (personalization.widgetOptions)
        if (auto found = personalization.widgetOptions->find(id);
            found != personalization.widgetOptions->end())
            return found->second;
    return {};
}

void setNotes(Personalization& personalization, const std::string& text) {
    // Counting and cutting both go by characters, not bytes, so the limit does not split a
    // character made of several bytes.
    personalization.notes =
        characterCount(text) > notesCharacterLimit ? characterPrefix(text, notesCharacterLimit) : text;
}

StartWidgetOptions effectiveWidgetOptions(const Personalization& personalization, const std::string& id,
                                          StartWidgetSize size) {
    auto options = storedWidgetOptions(personalization, id);
    // Only an absent limit is filled in: a stored 3 stays 3 on a two-row size.
    if (!options.itemLimit && rowSpan(size) == 2) options.itemLimit = 8;
    return options;
}

int listLimit(const StartWidgetOptions& effective) {
    // Expects options from effectiveWidgetOptions: a two-row size then arrives here with 8, and
    // the 4 is left for the other sizes.
    if (!effective.itemLimit) return 4;
    // A stored 1 becomes 2 and a stored 40 becomes 12. Clamping in 64 bits comes before the
    // narrowing to int, which could otherwise change a large value.
    return static_cast<int>(std::clamp<std::int64_t>(*effective.itemLimit, 2, 12));
}

std::optional<int> favoritesLimit(const StartWidgetOptions& effective) {
    if (!effective.itemLimit) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(*effective.itemLimit, 2, 12));
}

double notesFontSize(const StartWidgetOptions& effective, StartWidgetSize size) {
    // The larger-notes option wins over the card size.
    if (effective.largerNotes.value_or(false)) return 17;
    return rowSpan(size) == 2 ? 15 : 13;
}

StartWidgetContent startWidgetContent(const std::string& id) {
    struct Entry {
        const char* id;
        StartWidgetContent content;
    };
    // Timer and stopwatch share one content; the id tells them apart, as the `stopwatch` flag of
    // startTimingLook does.
    static const Entry entries[] = {
        {"search", StartWidgetContent::search},         {"clock", StartWidgetContent::clock},
        {"battery", StartWidgetContent::battery},       {"browsingTime", StartWidgetContent::browsingTime},
        {"calendar", StartWidgetContent::calendar},     {"checklist", StartWidgetContent::checklist},
        {"worldClock", StartWidgetContent::worldClock}, {"timer", StartWidgetContent::timing},
        {"stopwatch", StartWidgetContent::timing},      {"weather", StartWidgetContent::weather},
        {"notes", StartWidgetContent::notes},           {"recent", StartWidgetContent::recent},
        {"downloads", StartWidgetContent::downloads},
    };
    for (const auto& entry : entries)
        if (id == entry.id) return entry.content;
    // Reached by "pins", which has no entry above, and by ids of no kind.
    return StartWidgetContent::favorites;
}

bool startWidgetStretches(const std::string& id) {
    // Repeats the ids of the kind table by hand; a new kind missing here would scroll in its card
    // instead of stretching.
    static const std::set<std::string> stretched = {
        "notes", "search",     "pins",  "recent",    "downloads", "checklist", "weather",
        "clock", "worldClock", "timer", "stopwatch", "battery",   "calendar",  "browsingTime"};
    return stretched.count(id) > 0;
}

std::string displayAddress(const std::string& text) {
    auto starts = [&](std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
        return true;
    };
    if (starts("https://")) return text.substr(8);
    if (starts("http://")) return text.substr(7);
    return text;
}

std::vector<std::size_t> recentTabOrder(const std::vector<RecentTabFacts>& tabs, int limit) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].hasAddress) order.push_back(i);
    // Sorts indexes and leaves the tabs in place: activation times 5, 9, 5 give 1, 0, 2, and a
    // limit of 2 keeps 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return tabs[a].lastActivated > tabs[b].lastActivated;
    });
    // Must precede the cast below, where a negative limit would turn into a huge unsigned number
    // and cut nothing.
    if (limit < 0) limit = 0;
    if (order.size() > static_cast<std::size_t>(limit)) order.resize(static_cast<std::size_t>(limit));
    return order;
}

std::size_t startRowsThatFit(const std::vector<double>& rowHeights, double spacing, double room) {
    double used = 0;
    std::size_t shown = 0;
    for (const double height : rowHeights) {
        // Spacing counts only between rows: three rows of 20 with spacing 4 reach 20, 44 and 68,
        // so a room of 44 shows two.
        used += height + (shown > 0 ? spacing : 0);
        // Layout rounds to whole pixels: a row that misses by less than half a pixel still fits.
        if (used > room + 0.5) break;
        ++shown;
    }
    return shown;
}

}  // namespace mirl
