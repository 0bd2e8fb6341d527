#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/BrowserPreferences.h"
#include "core/base/JsonFwd.h"
#include "core/model/Profile.h"
#include "core/model/SavedWindow.h"
#include "core/base/Uuid.h"

namespace mirl {

// The whole session document "session.json": the regular profiles, the preferences and the
// open windows. Written whole on every save, read once at start-up.
struct BrowserSnapshot {
    // 2 is written; 1 (tabs kept in the profiles, no windows) is still read.
    static constexpr std::int64_t currentVersion = 2;

    std::int64_t version = currentVersion;
    std::vector<Profile> profiles;
    // The profile in front when written; read only from version-1 documents.
    Uuid selectedProfile;
    BrowserPreferences preferences;
    std::optional<std::vector<SavedWindow>> windows;

    bool operator==(const BrowserSnapshot&) const = default;
};

void toJson(JsonWriter& out, const BrowserSnapshot& value);
void fromJson(const JsonIn& in, BrowserSnapshot& out);

// The document's bytes; throws JsonError for a number that cannot be written.
std::string encodeSnapshot(const BrowserSnapshot& snapshot);
// The same document in pieces, holding the history's JSON by reference (for the session's file).
JsonPieces encodeSnapshotPieces(const BrowserSnapshot& snapshot);
// The whole snapshot or a JsonError naming the member at fault; never a partial result.
BrowserSnapshot decodeSnapshot(std::string_view bytes);

// A decoded document that the browser does not accept.
class SessionFormatError : public std::runtime_error {
public:
    SessionFormatError();
};

// Throws SessionFormatError unless the version is 1 or 2 and there is at least one profile.
void requireAcceptableSnapshot(const BrowserSnapshot& snapshot);

// The one window a version-1 document stands for: a new id, the document's selected profile,
// one workspace per given profile holding its tabs and selected tab (no sidebar order, no
// groups), no frame, the sidebar shown. Pass the profiles left after dropping private ones.
SavedWindow makeVersion1Window(const std::vector<Profile>& profiles, const Uuid& selectedProfile);

}  // namespace mirl
