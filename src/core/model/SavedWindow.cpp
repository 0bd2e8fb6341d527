/*
 * Maps a window and its split to JSON and back, with one field list per type that serves both
 * directions, so writing and reading cannot drift apart.
 */
#include "core/model/SavedWindow.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto savedSplitFields = [](auto& field, auto& split) {
    field("left", split.left);
    field("right", split.right);
    field("fraction", split.fraction);
};

void toJson(JsonWriter& out, const SavedSplit& value) { writeFields(out, value, savedSplitFields); }
void fromJson(const JsonIn& in, SavedSplit& out) { readFields(in, out, savedSplitFields); }

// The keys are the stored format: after a rename here, a session saved under the old key no longer
// fills that field.
constexpr auto savedWindowFields = [](auto& field, auto& window) {
    field("id", window.id);
    field("selectedProfile", window.selectedProfile);
    field("workspaces", window.workspaces);
    field("frame", window.frame);
    field("sidebarVisible", window.sidebarVisible);
    field("split", window.split);
};

void toJson(JsonWriter& out, const SavedWindow& value) { writeFields(out, value, savedWindowFields); }
void fromJson(const JsonIn& in, SavedWindow& out) { readFields(in, out, savedWindowFields); }

}  // namespace mirl
