/*
 * Converts a saved chat to and from JSON and derives its list title from the first question.
 */
#include "core/ai/SavedChat.h"

#include "core/base/Json.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// Writing and reading both go through this one list, so a key renamed here changes both
// directions, and chats stored under the old key no longer match.
constexpr auto savedChatFields = [](auto& field, auto& chat) {
    field("id", chat.id);
    field("profileID", chat.profileID);
    field("updatedAt", chat.updatedAt);
    field("turns", chat.turns);
};

}  // namespace

std::string SavedChat::title() const {
    if (turns.empty()) return "new chat";
    return characterPrefix(turns.front().query, 80);
}

void toJson(JsonWriter& out, const SavedChat& value) { writeFields(out, value, savedChatFields); }
void fromJson(const JsonIn& in, SavedChat& out) { readFields(in, out, savedChatFields); }

}  // namespace mirl
