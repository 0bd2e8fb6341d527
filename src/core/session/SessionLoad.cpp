#include "core/session/SessionLoad.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ai/AIAvailability.h"
#include "core/base/AtomicFile.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/PendingProfileDeletions.h"

namespace mirl {

namespace {

const std::string unreadableSessionText = "The session couldn’t be restored. A backup was retained: ";
const std::string keptSessionText =
    "The saved session couldn’t be read or copied aside, so it was left unchanged and this session won’t "
    "be saved: ";
constexpr const char* journalWhat = "The list of profiles to delete";
const std::string unreadableJournalText = "The list of profiles to delete couldn’t be read or copied aside: ";

bool fileExists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Only a file known to be absent has nothing to lose; one whose folder can't be searched may
// well be there.
bool mayExist(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    if (!error) return status.type() != std::filesystem::file_type::not_found;
    return error.value() != ENOENT && error.value() != ENOTDIR;
}

// The reason alone ("Permission denied"), for texts that name the file themselves.
std::string reasonOf(const std::exception& failure) {
    if (auto* fileError = dynamic_cast<const FileError*>(&failure); fileError && fileError->code() > 0)
        return std::strerror(fileError->code());
    return failure.what();
}

// Profile ids must be unique (windows key their workspaces by them): a repeated id, which only a
// damaged file can hold, gets a new one instead of merging two profiles' tabs and settings.
void giveRepeatedIDsNewOnes(std::vector<Profile>& profiles) {
    std::set<Uuid> seen;
    for (auto& profile : profiles)
        if (!seen.insert(profile.id).second) profile.id = Uuid::make();
}

// A pinned tab of a window stands for one of its profile's pin shortcuts; an older session
// kept only the tab, so the shortcut is made from it.
void makePinShortcuts(std::vector<SavedWindow>& windows, std::vector<Profile>& profiles) {
    for (auto& window : windows) {
        for (auto& entry : window.workspaces) {
            // Not a structured binding: clang 14 (the fuzz build) can't capture one.
            const Uuid& profileID = entry.first;
            auto& workspace = entry.second;
            auto profile = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const Profile& p) { return p.id == profileID; });
            if (profile == profiles.end()) continue;
            for (auto& tab : workspace.tabs) {
                if (!tab.pinned) continue;
                Uuid shortcutID = tab.pinnedShortcutID.value_or(tab.id);
                tab.pinnedShortcutID = shortcutID;
                auto& shortcuts = profile->pinShortcuts;
                if (shortcuts && std::any_of(shortcuts->begin(), shortcuts->end(),
                                             [&](const SavedTab& s) { return s.id == shortcutID; }))
                    continue;
                SavedTab shortcut = tab;
                shortcut.id = shortcutID;
                shortcut.pinnedShortcutID.reset();
                shortcut.address = tab.homeAddress();
                shortcut.pinnedAddress = shortcut.address;
                if (!shortcuts) shortcuts.emplace();
                shortcuts->push_back(std::move(shortcut));
            }
        }
    }
}

// Steps that may throw; whatever they stored before a failure stays in `session`.
void readInto(LoadedSession& session, const std::filesystem::path& directory, bool defaultDirectory) {
    makeDirectory(directory, 0700);
    // Saves that a crash or a power cut interrupted leave their temporary files behind.
    removeStaleTemporaries(directory, staleTemporaryAge);
    removeStaleTemporaries(directory, staleTemporaryAge, [](std::string_view name) {
        return name.rfind("history-", 0) == 0 && name.ends_with(".journal");
    });

    auto journal = pendingProfileDeletionsFile(directory);
    if (fileExists(journal)) {
        try {
            session.pendingProfileDeletions = readPendingProfileDeletions(journal);
        } catch (const std::exception& e) {
            // A damaged journal must not cost the session: keep its bytes and report it. The
            // profiles it named were already gone from the session when it was written.
            try {
                auto kept = setAside(journal, "pending-profile-deletions-unreadable-", ".json");
                session.error = unreadableFileText(journalWhat, kept.filename().string(), e.what());
            } catch (const std::exception& copyFailure) {
                session.error = unreadableJournalText + e.what() + ". " + copyFailure.what();
            }
        }
    }

    auto file = directory / "session.json";
    bool found = fileExists(file);
    session.onboardingVisible = defaultDirectory && !found;
    if (!found) return;

    BrowserSnapshot snapshot = decodeSnapshot(readFile(file));
    requireAcceptableSnapshot(snapshot);

    session.profiles.clear();
    for (auto& profile : snapshot.profiles)
        if (!profile.privateMode) session.profiles.push_back(std::move(profile));
    giveRepeatedIDsNewOnes(session.profiles);
    session.preferences = snapshot.preferences;
    if (defaultDirectory && session.preferences.onboardingCompleted == false)
        session.onboardingVisible = true;

    if (snapshot.version == 1) {
        setAside(file, "session-v1-backup-", ".json");
        session.restoredWindows = {makeVersion1Window(session.profiles, snapshot.selectedProfile)};
        if (session.preferences.sidebarWidth == 206) session.preferences.sidebarWidth = 220;
    } else {
        session.restoredWindows = snapshot.windows.value_or(std::vector<SavedWindow>{});
    }

    // A profile's history file, when it has one, is newer than the visits the session still
    // holds from before histories had files; those go at the next save.
    for (auto& profile : session.profiles) {
        std::optional<std::string> problem;
        if (auto loaded = readHistoryFiles(directory, profile.id, profile.name, profile.history, problem))
            session.historyFiles[profile.id] = *loaded;
        if (problem) session.error = session.error ? *session.error + "\n" + *problem : *problem;
    }

    makePinShortcuts(session.restoredWindows, session.profiles);
    for (auto& profile : session.profiles) {
        profile.tabs.clear();
        profile.selectedTab.reset();
    }
}

void correctPreferences(BrowserPreferences& p) {
    p.sidebarWidth = std::clamp(p.sidebarWidth, 192.0, 360.0);
    if (p.sidebarOnlyChrome == false) p.insetCollapsedPage = false;
    bool onDeviceUnavailable = unavailableMessage(AIProvider::onDevice).has_value();
    if (p.aiProvider == AIProvider::privateCloud) p.aiProvider = AIProvider::onDevice;
    if (p.aiProvider == AIProvider::onDevice && onDeviceUnavailable) p.aiProvider = AIProvider::chatgpt;
    if (p.alternateSearch && p.alternateSearch->provider == SearchRedirect::Provider::appleIntelligence &&
        onDeviceUnavailable)
        p.alternateSearch->enabled = false;
    if (p.searchEngine == SearchEngine::googleAIOverview) p.searchEngine = SearchEngine::google;
    if (p.alternateSearch && p.alternateSearch->provider == SearchRedirect::Provider::googleAIOverview)
        p.alternateSearch->provider = SearchRedirect::Provider::google;
    if (p.aiFeaturesEnabled == false && p.alternateSearch && isAIAlternateSearch(p.alternateSearch->provider))
        p.alternateSearch->enabled = false;
}

}  // namespace

bool isAIAlternateSearch(SearchRedirect::Provider provider) {
    using P = SearchRedirect::Provider;
    return provider == P::automatic || provider == P::chatgpt || provider == P::claude ||
           provider == P::appleIntelligence || provider == P::perplexity || provider == P::googleAIOverview;
}

std::vector<Profile> makeDefaultProfiles() {
    Profile personal;
    personal.name = "personal";
    personal.emoji = "\U0001F331";
    personal.tint = 0;
    personal.blockerEnabled = true;
    Profile school;
    school.name = "school";
    school.emoji = "\U0001F4DD";
    school.tint = 1;
    school.blockerEnabled = true;
    return {personal, school};
}

LoadedSession readSession(const std::filesystem::path& directory, bool defaultDirectory) {
    LoadedSession session;
    try {
        readInto(session, directory, defaultDirectory);
    } catch (const std::exception& e) {
        auto file = directory / "session.json";
        session.error = unreadableSessionText + e.what();
        try {
            // The message names the copy, so the user can find what the fresh start replaces.
            auto kept = setAside(file, "session-unreadable-", ".json");
            session.error = unreadableSessionText + kept.filename().string() + ". " + e.what();
        } catch (const std::exception& copyFailure) {
            if (mayExist(file)) {
                std::string reason = reasonOf(e);
                if (std::string copyReason = reasonOf(copyFailure); copyReason != reason) reason += "; " + copyReason;
                session.error = session.writesRefused = keptSessionText + file.string() + ": " + reason;
            }
        }
    }
    return session;
}

void removeProfileFromSavedWindows(std::vector<SavedWindow>& windows, const Uuid& profileID) {
    std::vector<SavedWindow> kept;
    for (auto& window : windows) {
        window.workspaces.erase(profileID);
        if (window.workspaces.empty()) continue;
        // The map is ordered by id, which is also the order of the ids' texts.
        if (window.selectedProfile == profileID) window.selectedProfile = window.workspaces.begin()->first;
        kept.push_back(std::move(window));
    }
    windows = std::move(kept);
}

void repairSession(LoadedSession& session) {
    const auto& pending = session.pendingProfileDeletions;
    std::erase_if(session.profiles, [&](const Profile& p) { return pending.count(p.id) > 0; });
    for (const auto& id : pending) removeProfileFromSavedWindows(session.restoredWindows, id);
    // A window with no workspace has nothing to show, whatever emptied it.
    std::erase_if(session.restoredWindows, [](const SavedWindow& w) { return w.workspaces.empty(); });
    if (session.profiles.empty()) session.profiles = makeDefaultProfiles();
    for (auto& profile : session.profiles) {
        profile.limitPinGrid();
        if (profile.personalization && profile.personalization->background == "lime")
            profile.personalization->background = "profile";
    }
    correctPreferences(session.preferences);
}

}  // namespace mirl
