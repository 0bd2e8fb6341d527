#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/model/SavedWindow.h"
#include "core/model/SearchRedirect.h"
#include "core/base/Uuid.h"
#include "core/session/HistoryFiles.h"

namespace mirl {

// What a launch rebuilds from the data folder before any window exists.
struct LoadedSession {
    std::set<Uuid> pendingProfileDeletions;
    std::vector<Profile> profiles;
    BrowserPreferences preferences;
    std::vector<SavedWindow> restoredWindows;
    bool onboardingVisible = false;
    std::optional<std::string> error;
    // Set when "session.json" could be neither read nor copied aside: it then holds the only
    // copy of the user's windows, tabs and history, so nothing may write over it in this run.
    // The text says why, as `error` does.
    std::optional<std::string> writesRefused;
    // The profiles whose history was read from files of its own, and how those stood.
    std::map<Uuid, LoadedHistoryFile> historyFiles;
};

// Creates the data folder (0700) and reads "pending-profile-deletions.json" and "session.json"
// from it. A version-1 session is copied aside as "session-v1-backup-<UUID>.json" and turned
// into one saved window; pinned tabs of the windows become the profiles' pin shortcuts. A
// session that cannot be read is copied aside as "session-unreadable-<UUID>.json" and reported
// in `error`, keeping what was read before the failure; one that can't be copied either is
// left as it is and this run's writes are refused (`writesRefused`). A journal that cannot be read is set
// aside and reported too, and the session is read as usual. `defaultDirectory`: the folder is
// the standard one, where a missing session means a first run (the onboarding shows).
LoadedSession readSession(const std::filesystem::path& directory, bool defaultDirectory);

// The fixed repairs of every launch: profiles pending deletion and their workspaces go, two
// default profiles stand in for none, the pin grid keeps 15 pins, and retired values of the
// profiles and preferences are brought up to date.
void repairSession(LoadedSession& session);

// Removes the profile's workspace from every saved window; a window left with none is
// dropped, and one that showed the profile shows the first remaining workspace.
void removeProfileFromSavedWindows(std::vector<SavedWindow>& windows, const Uuid& profileID);

// The alternate-search providers that answer with AI, which go off with the AI features.
bool isAIAlternateSearch(SearchRedirect::Provider provider);

// The two profiles a new installation starts with: "personal" and "school".
std::vector<Profile> makeDefaultProfiles();

}  // namespace mirl
