#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/Personalization.h"

namespace mirl {

// The checklist as the widget sees it: at most the first 100 stored items, texts trimmed and
// cut to 200 characters, empty ones and repeated ids dropped. Every change stores this form.
inline constexpr std::size_t checklistItemLimit = 100;
inline constexpr std::size_t checklistTextLimit = 200;

std::vector<StartChecklistItem> normalizedChecklistItems(const Personalization& personalization);
void addChecklistItem(Personalization& personalization, const std::string& text);
void toggleChecklistItem(Personalization& personalization, const Uuid& id);
void setChecklistItem(Personalization& personalization, const Uuid& id, bool complete);
void removeChecklistItem(Personalization& personalization, const Uuid& id);
void clearCompletedChecklistItems(Personalization& personalization);

// What the widget shows for its items and options.
struct StartChecklistView {
    // Open items in stored order, then the completed ones unless they are hidden.
    std::vector<StartChecklistItem> rows;
    std::size_t openCount = 0;
    bool hasCompleted = false;
    // "all done", "keep a few things in view", or empty.
    std::string emptyText;
    // "show less", "<n> more items", or none.
    std::optional<std::string> moreButton;
};
StartChecklistView startChecklistView(const std::vector<StartChecklistItem>& items,
                                      std::optional<std::int64_t> itemLimit, bool hideCompleted,
                                      bool expanded);
// The rows a collapsed list shows: `itemLimit` within 2 … 12, 4 without one.
std::size_t checklistCollapsedLimit(std::optional<std::int64_t> itemLimit);
// How many of the first rows of a collapsed list of `total` show whole in `room` points, rows
// `spacing` apart: at most `limit`, and while rows stay hidden the "more" button below them takes
// `moreHeight` of the room.
std::size_t checklistRowsShown(const std::vector<double>& rowHeights, double spacing, double room,
                               double moreHeight, std::size_t limit, std::size_t total);

// Whether the add field's text may be added to a list of `count` items.
bool canAddChecklistItem(const std::string& draft, std::size_t count);
// The add field never holds more than 200 characters.
std::string limitedChecklistDraft(const std::string& draft);

}  // namespace mirl
