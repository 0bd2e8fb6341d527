#include "core/model/BrowserSnapshot.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const BrowserSnapshot& value) {
    out.beginObject();
    putMember(out, "version", value.version);
    putMember(out, "profiles", value.profiles);
    putMember(out, "selectedProfile", value.selectedProfile);
    putMember(out, "preferences", value.preferences);
    putOptional(out, "windows", value.windows);
    out.endObject();
}

void fromJson(const JsonIn& in, BrowserSnapshot& out) {
    out.version = in.get<std::int64_t>("version");
    out.profiles = in.get<std::vector<Profile>>("profiles");
    out.selectedProfile = in.get<Uuid>("selectedProfile");
    out.preferences = in.get<BrowserPreferences>("preferences");
    out.windows = in.getOptional<std::vector<SavedWindow>>("windows");
}

std::string encodeSnapshot(const BrowserSnapshot& snapshot) { return encodeDocument(snapshot); }

BrowserSnapshot decodeSnapshot(std::string_view bytes) { return decodeDocument<BrowserSnapshot>(bytes); }

SessionFormatError::SessionFormatError()
    : std::runtime_error("The file couldn’t be opened because it isn’t in the correct format.") {}

void requireAcceptableSnapshot(const BrowserSnapshot& snapshot) {
    if ((snapshot.version != 1 && snapshot.version != 2) || snapshot.profiles.empty())
        throw SessionFormatError();
}

SavedWindow makeVersion1Window(const std::vector<Profile>& profiles, const Uuid& selectedProfile) {
    SavedWindow window;
    window.selectedProfile = selectedProfile;
    window.sidebarVisible = true;
    for (const auto& profile : profiles) {
        WindowWorkspace workspace;
        workspace.tabs = profile.tabs;
        workspace.selectedTab = profile.selectedTab;
        window.workspaces.insert_or_assign(profile.id, std::move(workspace));
    }
    return window;
}

}  // namespace mirl
