#include "core/model/BrowserSnapshot.h"

namespace mirl {

Json toJson(const BrowserSnapshot& value) {
    Json o = Json::object();
    putMember(o, "version", value.version);
    putMember(o, "profiles", value.profiles);
    putMember(o, "selectedProfile", value.selectedProfile);
    putMember(o, "preferences", value.preferences);
    putOptional(o, "windows", value.windows);
    return o;
}

void fromJson(const JsonIn& in, BrowserSnapshot& out) {
    out.version = in.get<std::int64_t>("version");
    out.profiles = in.get<std::vector<Profile>>("profiles");
    out.selectedProfile = in.get<Uuid>("selectedProfile");
    out.preferences = in.get<BrowserPreferences>("preferences");
    out.windows = in.getOptional<std::vector<SavedWindow>>("windows");
}

std::string encodeSnapshot(const BrowserSnapshot& snapshot) { return writeJson(toJson(snapshot)); }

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
