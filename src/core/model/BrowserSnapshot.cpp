/*
 * Converts the session document to and from JSON, checks that a decoded one is acceptable, and
 * builds a window from the older layout. Decoding and the acceptance check are separate calls, so
 * a caller has to run requireAcceptableSnapshot on the decoded result itself.
 */
#include "core/model/BrowserSnapshot.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto browserSnapshotFields = [](auto& field, auto& snapshot) {
    field("version", snapshot.version);
    field("profiles", snapshot.profiles);
    field("selectedProfile", snapshot.selectedProfile);
    field("preferences", snapshot.preferences);
    field("windows", snapshot.windows);
};

void toJson(JsonWriter& out, const BrowserSnapshot& value) { writeFields(out, value, browserSnapshotFields); }
void fromJson(const JsonIn& in, BrowserSnapshot& out) { readFields(in, out, browserSnapshotFields); }

std::string encodeSnapshot(const BrowserSnapshot& snapshot) { return encodeDocument(snapshot); }

JsonPieces encodeSnapshotPieces(const BrowserSnapshot& snapshot) { return encodeDocumentPieces(snapshot); }

BrowserSnapshot decodeSnapshot(std::string_view bytes) { return decodeDocument<BrowserSnapshot>(bytes); }

SessionFormatError::SessionFormatError()
    : std::runtime_error("The file couldn’t be opened because it isn’t in the correct format.") {}

void requireAcceptableSnapshot(const BrowserSnapshot& snapshot) {
    // A version 3 document is refused, and so is a version 2 document with an empty profile list.
    if ((snapshot.version != 1 && snapshot.version != 2) || snapshot.profiles.empty())
        throw SessionFormatError();
}

// The selected profile is copied without checking that it is among the given profiles.
SavedWindow makeVersion1Window(const std::vector<Profile>& profiles, const Uuid& selectedProfile) {
    SavedWindow window;
    window.selectedProfile = selectedProfile;
    window.sidebarVisible = true;
    for (const auto& profile : profiles) {
        WindowWorkspace workspace;
        workspace.tabs = profile.tabs;
        workspace.selectedTab = profile.selectedTab;
        // Should two profiles share an id, the later one's tabs replace the earlier one's.
        window.workspaces.insert_or_assign(profile.id, std::move(workspace));
    }
    return window;
}

}  // namespace mirl
