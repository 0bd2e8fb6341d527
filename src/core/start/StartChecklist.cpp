/*
 * Edits the checklist stored in a personalization record and works out which rows the widget
 * shows. Edits share one pattern: take a normalized copy, change it, and store the copy back
 * whole, so the first edit also tidies older data. The view functions change nothing stored; they
 * order and cut the items they are given and leave measured row heights to a separate step.
 */
#include "core/start/StartChecklist.h"

#include <algorithm>
#include <set>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

std::string cleanedText(const std::string& text) {
    // Trimming comes before the cut, so leading blanks don't use up the 200 characters.
    return characterPrefix(std::string(trimmedWhitespaceAndNewlines(text)), checklistTextLimit);
}

}  // namespace

std::vector<StartChecklistItem> normalizedChecklistItems(const Personalization& personalization) {
    std::vector<StartChecklistItem> result;
    if (!personalization.checklistItems) return result;
    std::set<Uuid> seen;
    const auto& stored = *personalization.checklistItems;
    // The limit counts stored positions, not kept items: if 10 of the first 100 are dropped, 90
    // remain and the 101st doesn't move up.
    for (std::size_t i = 0; i < stored.size() && i < checklistItemLimit; ++i) {
        StartChecklistItem item = stored[i];
        item.text = cleanedText(item.text);
        // The empty check must come first: an item without text then doesn't claim its id, and a
        // later item with the same id and some text is kept. Among items with text, the first one
        // wins.
        if (item.text.empty() || !seen.insert(item.id).second) continue;
        result.push_back(std::move(item));
    }
    return result;
}

// With blank text or a full list the record is left exactly as it was, not even normalized.
void addChecklistItem(Personalization& personalization, const std::string& text) {
    auto clean = std::string(trimmedWhitespaceAndNewlines(text));
    if (clean.empty()) return;
    auto items = normalizedChecklistItems(personalization);
    if (items.size() >= checklistItemLimit) return;
    StartChecklistItem item;
    item.id = Uuid::make();
    item.text = characterPrefix(clean, checklistTextLimit);
    items.push_back(std::move(item));
    personalization.checklistItems = std::move(items);
}

// An unknown id flips nothing, but the normalized list is still stored, so a record without a list
// then holds an empty one.
void toggleChecklistItem(Personalization& personalization, const Uuid& id) {
    auto items = normalizedChecklistItems(personalization);
    for (auto& item : items)
        if (item.id == id) {
            item.complete = !item.complete;
            break;
        }
    personalization.checklistItems = std::move(items);
}

// Unlike toggling, repeating this call with the same value leaves the same result.
void setChecklistItem(Personalization& personalization, const Uuid& id, bool complete) {
    auto items = normalizedChecklistItems(personalization);
    for (auto& item : items)
        if (item.id == id) {
            item.complete = complete;
            break;
        }
    personalization.checklistItems = std::move(items);
}

void removeChecklistItem(Personalization& personalization, const Uuid& id) {
    auto items = normalizedChecklistItems(personalization);
    std::erase_if(items, [&](const StartChecklistItem& item) { return item.id == id; });
    personalization.checklistItems = std::move(items);
}

void clearCompletedChecklistItems(Personalization& personalization) {
    auto items = normalizedChecklistItems(personalization);
    std::erase_if(items, [](const StartChecklistItem& item) { return item.complete; });
    personalization.checklistItems = std::move(items);
}

StartChecklistView startChecklistView(const std::vector<StartChecklistItem>& items,
                                      std::optional<std::int64_t> itemLimit, bool hideCompleted,
                                      bool expanded) {
    StartChecklistView view;
    std::vector<StartChecklistItem> ordered;
    for (const auto& item : items)
        if (!item.complete) ordered.push_back(item);
    // Both facts are taken before hiding and cutting, so they describe the whole list and not just
    // the visible rows.
    view.openCount = ordered.size();
    view.hasCompleted = view.openCount < items.size();
    if (!hideCompleted)
        for (const auto& item : items)
            if (item.complete) ordered.push_back(item);
    const std::size_t collapsed = checklistCollapsedLimit(itemLimit);
    const std::size_t rowLimit = expanded ? checklistItemLimit : collapsed;
    // No rows but some items means that they are all completed and hidden, which reads as "all
    // done".
    if (ordered.empty()) view.emptyText = items.empty() ? "keep a few things in view" : "all done";
    // Compared with the collapsed limit even when expanded, so the button stays there to fold the
    // list again. With 7 rows and a limit of 4 it reads "3 more items", then "show less".
    if (ordered.size() > collapsed)
        view.moreButton =
            expanded ? std::string("show less") : std::to_string(ordered.size() - collapsed) + " more items";
    if (ordered.size() > rowLimit) ordered.resize(rowLimit);
    view.rows = std::move(ordered);
    return view;
}

std::size_t checklistCollapsedLimit(std::optional<std::int64_t> itemLimit) {
    // Clamped while still signed: -5 becomes 2, where an early cast would make it a huge number.
    return itemLimit ? static_cast<std::size_t>(std::clamp<std::int64_t>(*itemLimit, 2, 12)) : 4;
}

std::size_t checklistRowsShown(const std::vector<double>& rowHeights, double spacing, double room,
                               double moreHeight, std::size_t limit, std::size_t total) {
    // Capping at the number of measured heights keeps the sum below from reading past their end.
    std::size_t shown = std::min({total, limit, rowHeights.size()});
    auto needed = [&](std::size_t count) {
        // The "more" button costs room only while rows stay hidden. With 5 rows of 20, spacing 4,
        // a button of 10 and room for 60, three rows need 78 and two need 54, so two show; the
        // result can drop to 0.
        double height = count < total ? moreHeight : 0;
        for (std::size_t i = 0; i < count; ++i) height += rowHeights[i] + (i > 0 ? spacing : 0);
        return height;
    };
    while (shown > 0 && needed(shown) > room) --shown;
    return shown;
}

// Mirrors the two refusals in addChecklistItem, so `count` should be the size of the normalized
// list.
bool canAddChecklistItem(const std::string& draft, std::size_t count) {
    return !trimmedWhitespaceAndNewlines(draft).empty() && count < checklistItemLimit;
}

// Blanks are kept here and count toward the limit, so a space typed between words isn't taken
// away.
std::string limitedChecklistDraft(const std::string& draft) {
    return characterCount(draft) > checklistTextLimit ? characterPrefix(draft, checklistTextLimit) : draft;
}

}  // namespace mirl
