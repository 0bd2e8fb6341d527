/*
 * Keeps recently closed windows, newest at the back, so that they can be reopened. Entries are
 * stored as they were closed and filtered only on the way out: workspaces of deleted or private
 * profiles are dropped, and the window gets a new id. Taking the latest discards entries with
 * nothing left to reopen, while taking one by id leaves such an entry in place. Changes to the
 * stack are announced through `changed`. The wording of the question asked before closing a window
 * with tabs in other profiles is built here too.
 */
#include "core/windows/ClosedWindows.h"

#include <algorithm>

namespace mirl {

namespace {

// The workspace whose id text sorts first.
Uuid firstWorkspaceKey(const SavedWindow& saved) {
    // Needs at least one workspace, since the result is dereferenced; callers rule out the empty
    // case first. Comparing text makes the choice independent of the container's order.
    auto first = std::min_element(saved.workspaces.begin(), saved.workspaces.end(), [](const auto& a, const auto& b) {
        return a.first.toString() < b.first.toString();
    });
    return first->first;
}

}  // namespace

// Works on a copy and leaves this entry as it is. A profile without a workspace here gives back an
// unchanged copy, unless there are no workspaces at all.
std::optional<ClosedWindow> ClosedWindow::removing(const Uuid& profileID) const {
    ClosedWindow out = *this;
    auto found = out.saved.workspaces.find(profileID);
    if (found != out.saved.workspaces.end()) {
        // The states are keyed by tab id, so they must go while the workspace still lists its
        // tabs.
        for (const auto& tab : found->second.tabs) out.interactionStates.erase(tab.id);
        out.saved.workspaces.erase(found);
    }
    if (out.saved.workspaces.empty()) return std::nullopt;
    if (out.saved.selectedProfile == profileID) out.saved.selectedProfile = firstWorkspaceKey(out.saved);
    return out;
}

void ClosedWindowStack::push(ClosedWindow window) {
    entries_.push_back(std::move(window));
    // Drops the oldest entries at the front and keeps the newest `limit`.
    if (entries_.size() > limit) entries_.erase(entries_.begin(), entries_.end() - limit);
    changed.emit();
}

namespace {

bool isRegularProfile(const std::vector<Profile>& profiles, const Uuid& id) {
    return std::any_of(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id && !p.privateMode; });
}

}  // namespace

// Uses the same profile test as reopenable(), so true means takeReopenable() will find an entry.
bool ClosedWindowStack::canReopen(const std::vector<Profile>& profiles) const {
    for (const auto& entry : entries_)
        for (const auto& [profileID, workspace] : entry.saved.workspaces)
            if (isRegularProfile(profiles, profileID)) return true;
    return false;
}

namespace {

// The entry as it reopens: only the workspaces of existing regular profiles, a new id and a
// selected profile that has a workspace; none when no workspace is left.
std::optional<ClosedWindow> reopenable(const ClosedWindow& entry, const std::vector<Profile>& profiles) {
    std::optional<ClosedWindow> kept = entry;
    // Iterates over the original entry because `kept` is replaced on each removal.
    for (const auto& [profileID, workspace] : entry.saved.workspaces)
        if (kept && !isRegularProfile(profiles, profileID)) kept = kept->removing(profileID);
    if (!kept) return std::nullopt;
    kept->saved.id = Uuid::make();
    // removing() already repairs a selection it takes away; this covers an entry whose selected
    // profile had no workspace to begin with.
    if (!kept->saved.workspaces.count(kept->saved.selectedProfile))
        kept->saved.selectedProfile = firstWorkspaceKey(kept->saved);
    return kept;
}

}  // namespace

std::optional<ClosedWindow> ClosedWindowStack::takeReopenable(const std::vector<Profile>& profiles) {
    std::optional<ClosedWindow> taken;
    while (!taken && !entries_.empty()) {
        ClosedWindow entry = std::move(entries_.back());
        entries_.pop_back();
        taken = reopenable(entry, profiles);
    }
    changed.emit();
    return taken;
}

std::optional<ClosedWindow> ClosedWindowStack::take(const Uuid& windowID,
                                                     const std::vector<Profile>& profiles) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const ClosedWindow& entry) { return entry.saved.id == windowID; });
    if (found == entries_.end()) return std::nullopt;
    // Works on a copy, so the entry leaves the stack only once the result is known to be usable.
    auto taken = reopenable(*found, profiles);
    if (!taken) return std::nullopt;
    entries_.erase(found);
    changed.emit();
    return taken;
}

void ClosedWindowStack::forget(const Uuid& profileID) {
    std::vector<ClosedWindow> kept;
    for (const auto& entry : entries_)
        if (auto left = entry.removing(profileID)) kept.push_back(std::move(*left));
    entries_ = std::move(kept);
    changed.emit();
}

CloseQuestion closeQuestion(int tabs, int profiles) {
    // For 3 tabs in 2 profiles the message is "close tabs in other profiles?", and the longer text
    // says "3 tabs in 2 other profiles" and "those tabs".
    std::string tabWord = tabs == 1 ? "tab" : "tabs";
    std::string message = "close " + tabWord + " in " + (profiles == 1 ? "another profile" : "other profiles") + "?";
    std::string informative = "This window also contains " + std::to_string(tabs) + " " + tabWord + " in " +
                              (profiles == 1 ? "another profile" : std::to_string(profiles) + " other profiles") +
                              ". Closing it closes " + (tabs == 1 ? "that tab" : "those tabs") + " too.";
    return {message, informative};
}

}  // namespace mirl
