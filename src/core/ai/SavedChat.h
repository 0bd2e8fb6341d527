#pragma once

#include <string>
#include <vector>

#include "core/ai/ChatTurn.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// One conversation kept in the chat archive: its turns, the profile it belongs to and when it
// was last saved. Stored as a JSON object with the keys "id", "profileID", "updatedAt" and
// "turns", all required.
struct SavedChat {
    Uuid id;
    Uuid profileID;
    Date updatedAt;
    std::vector<ChatTurn> turns;

    // The first 80 characters of the first question, untrimmed; "new chat" without turns.
    std::string title() const;

    bool operator==(const SavedChat&) const = default;
};

void toJson(JsonWriter& out, const SavedChat& value);
void fromJson(const JsonIn& in, SavedChat& out);

}  // namespace mirl
