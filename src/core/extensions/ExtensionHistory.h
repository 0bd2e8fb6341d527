#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Date.h"
#include "core/base/JsonValue.h"
#include "core/model/Profile.h"

namespace mirl {

// The history calls of an extension over its profile's history. The history keeps one entry per
// visit, newest first; an extension sees one item per address, with the visits that make it up.
// A private profile keeps no history: it answers as an empty one and takes nothing in.

// What a call answers and the events ("history.onVisited", "history.onVisitRemoved") it sends to
// the profile's extensions, each with its arguments. A visit added, by the extension or the user,
// is told of where the history changes (see newestVisitAdded).
struct HistoryCallOutcome {
    JsonValue answer;
    std::vector<std::pair<std::string, JsonValue>> events;
};

// Performs "history.search", "history.getVisits", "history.addUrl", "history.deleteUrl",
// "history.deleteRange" or "history.deleteAll" with its details at `now`; throws
// ExtensionCallError with the documented text for a call it refuses.
HistoryCallOutcome performHistoryCall(Profile& profile, const std::string& api, const JsonValue& details,
                                      Date now);

// Whether the call only reads the history, and its answer.
bool isHistoryQuery(const std::string& api);
JsonValue answerHistoryQuery(const Profile& profile, const std::string& api, const JsonValue& details,
                             Date now);

// The history item of an address as extensions see it, or null when it has no visit.
JsonValue historyItemJson(const VisitHistory& history, const std::string& address);

// The visit a change of the history put at its front, for "history.onVisited"; none when the
// change only took visits away.
std::optional<Visit> newestVisitAdded(const HistoryEnds& before, const HistoryEnds& after);

// The stable id of an address's history item.
std::string historyItemID(const std::string& address);

}  // namespace mirl
