/*
 * Owns the profiles, their runtimes and the open windows, and saves them as a session. A profile
 * change goes through scheduleSave, which gathers changes for a moment; runDebouncedSave then
 * takes a snapshot on the main thread and hands the encoding and writing to the background queue.
 * saveSessionNow does the same work at once on the calling thread and throws on failure. Both take
 * a revision from the shared writer, which tells newer saves from older ones. Delayed callbacks
 * reach the application through alive_, which the destructor clears.
 */
#include "core/model/BrowserApplication.h"

#include "core/app/BackgroundQueue.h"
#include "core/model/AtomicFile.h"
#include "core/model/BrowserWindowState.h"
#include "core/model/ProfileRuntime.h"
#include "core/windows/WindowCoordinator.h"

namespace mirl {

using namespace std::chrono_literals;

namespace {

constexpr auto saveDelay = 300ms;

}  // namespace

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

// directory_ may be worked out from environment_, so environment_ has to be declared before it in
// the class. The directory is made for its owner alone, and an empty profile list is filled with
// the defaults.
BrowserApplication::BrowserApplication(BrowserEnvironment environment, Options options)
    : environment_(std::move(environment)),
      directory_(options.directory ? *options.directory : environment_.paths.dataHome() / "mirl") {
    makeDirectory(directory_, 0700);
    if (profiles->empty()) profiles = makeDefaultProfiles();
}

// The pending save is dropped, not carried out; a caller that wants the last changes kept calls
// saveSessionNow before. Clearing *alive_ turns callbacks still in the queue into no-ops.
BrowserApplication::~BrowserApplication() {
    if (saveTask_) environment_.mainQueue.cancel(*saveTask_);
    *alive_ = nullptr;
}

void BrowserApplication::setPreferences(BrowserPreferences preferences) {
    BrowserPreferences old = preferences_.get();
    preferences_.set(std::move(preferences));
    preferencesDidChange(old);
}

void BrowserApplication::preferencesDidChange(const BrowserPreferences&) {}

// The pointer leads into the profile list, so it must not be kept across a change of that list.
const Profile* BrowserApplication::profile(const Uuid& profileID) const {
    for (const auto& p : profiles.get())
        if (p.id == profileID) return &p;
    return nullptr;
}

// Makes a profile's runtime on first request and keeps it. An existing runtime is returned without
// looking the profile up again. The map holds it by pointer, so its address stays the same as
// others are added.
ProfileRuntime* BrowserApplication::runtime(const Uuid& profileID) {
    if (auto it = runtimes_.find(profileID); it != runtimes_.end()) return it->second.get();
    const Profile* p = profile(profileID);
    if (!p) return nullptr;
    auto made = std::make_unique<ProfileRuntime>(*p, *this);
    auto* runtime = made.get();
    runtimes_.emplace(profileID, std::move(made));
    return runtime;
}

void BrowserApplication::updateProfile(const Uuid& profileID, const std::function<void(Profile&)>& change) {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profileID; });
    if (it == list.end()) return;
    // The index is taken before `change` runs, so `change` must not add, remove or reorder
    // profiles.
    auto index = static_cast<std::size_t>(it - list.begin());
    // The change works on a copy, which then replaces the profile in a single modification of the
    // list. Whatever `change` does to them, the stored profile ends up with no tabs and no
    // selected tab.
    Profile copy = *it;
    change(copy);
    copy.limitPinGrid();
    copy.tabs.clear();
    copy.selectedTab.reset();
    profiles.modify([&](std::vector<Profile>& all) { all[index] = std::move(copy); });
    scheduleSave();
}

// Opens the session's windows once; later calls return the list as it is while a window is open.
// An unset restoreSession counts as true. With nothing to restore, one new window opens instead.
const std::vector<std::shared_ptr<BrowserWindowState>>& BrowserApplication::makeInitialWindows() {
    if (!windows->empty()) return windows.get();
    std::vector<SavedWindow> saved;
    if (preferences().restoreSession.value_or(true)) saved = restoredWindows;
    for (const auto& window : saved) {
        didCreateWindow = true;
        auto state = std::make_shared<BrowserWindowState>(*this, window, std::nullopt);
        windows.modify([&](auto& all) { all.push_back(state); });
    }
    if (saved.empty()) openWindow(std::nullopt, std::nullopt, true);
    return windows.get();
}

std::shared_ptr<BrowserWindowState> BrowserApplication::openWindow(std::optional<Uuid> profileID,
                                                                   std::optional<SavedWindow> restoring, bool) {
    didCreateWindow = true;
    auto state = std::make_shared<BrowserWindowState>(*this, std::move(restoring), profileID);
    windows.modify([&](auto& all) { all.push_back(state); });
    return state;
}

// Gathers what a save writes, or none when there is no profile outside private mode.
std::optional<BrowserSnapshot> BrowserApplication::makeSnapshot() const {
    BrowserSnapshot snapshot;
    for (const auto& p : profiles.get())
        if (!p.privateMode) snapshot.profiles.push_back(p);
    if (snapshot.profiles.empty()) return std::nullopt;
    std::vector<SavedWindow> saved;
    // Until a window has been made, the windows read from the last session stand in for the open
    // ones, so an early save does not wipe them.
    if (didCreateWindow) {
        for (const auto& window : windows.get())
            if (auto form = window->savedWindow()) saved.push_back(std::move(*form));
    } else {
        saved = restoredWindows;
    }
    snapshot.version = 2;
    snapshot.selectedProfile = saved.empty() ? snapshot.profiles.front().id : saved.front().selectedProfile;
    snapshot.preferences = preferences();
    snapshot.windows = std::move(saved);
    return snapshot;
}

void BrowserApplication::scheduleSave() {
    // A waiting save is not pushed back: changes at 0, 100 and 200 ms are all written by the save
    // at 300 ms, as the snapshot is taken only then.
    if (saveTask_) return;
    std::weak_ptr<BrowserApplication*> weak = alive_;
    saveTask_ = environment_.mainQueue.postAfter(saveDelay, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->runDebouncedSave();
    });
}

void BrowserApplication::runDebouncedSave() {
    // Cleared first, even if there is nothing to save, or scheduleSave would take this save for a
    // waiting one and never start another.
    saveTask_.reset();
    auto snapshot = makeSnapshot();
    if (!snapshot) return;
    auto revision = sessionWriter->nextRevision();
    std::weak_ptr<BrowserApplication*> weak = alive_;
    // Encoding and writing run off the main thread; only the result comes back.
    environment_.background.run([snapshot = std::move(*snapshot), revision, writer = sessionWriter,
                                 file = sessionFile(), queue = &environment_.mainQueue, weak] {
        std::optional<std::string> failure;
        try {
            writer->write(writeJson(toJson(snapshot)), file, revision);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure) return;
        queue->post([weak, writer, revision, failure] {
            auto self = weak.lock();
            // A newer save will write the file; only the newest failure is worth reporting.
            if (self && *self && writer->currentRevision() == revision) (*self)->reportSaveFailure(*failure);
        });
    });
}

void BrowserApplication::saveSessionNow() {
    // This save covers what the waiting one would have written.
    if (saveTask_) {
        environment_.mainQueue.cancel(*saveTask_);
        saveTask_.reset();
    }
    auto snapshot = makeSnapshot();
    if (!snapshot) throw FileError("The file couldn’t be saved.", 0);
    // With no window open, the windows of the last session are written in place of an empty list.
    if (windows->empty()) snapshot->windows = restoredWindows;
    auto revision = sessionWriter->nextRevision();
    sessionWriter->write(writeJson(toJson(*snapshot)), sessionFile(), revision);
}

void BrowserApplication::reportSaveFailure(const std::string& description) {
    std::string text = "The session couldn’t be saved: " + description;
    error = text;
    // The focused window shows the failure, else the first one; with no window it stays in the
    // application's own `error`.
    BrowserWindowState* target = coordinator ? coordinator->focused() : nullptr;
    if (!target && !windows->empty()) target = windows->front().get();
    if (target) target->error = text;
}

}  // namespace mirl
