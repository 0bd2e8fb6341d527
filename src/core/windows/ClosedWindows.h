#pragma once

#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/Profile.h"
#include "core/model/SavedWindow.h"

namespace mirl {

class SessionState;

// A browser window that was closed, kept to reopen: its record as the session would write it,
// the back/forward states of its tabs and when it closed.
struct ClosedWindow {
    SavedWindow saved;
    std::map<Uuid, std::shared_ptr<SessionState>> interactionStates;
    Date closedAt;

    // The entry without the profile's workspace and tab states; none when nothing is left.
    std::optional<ClosedWindow> removing(const Uuid& profileID) const;
};

// The recently closed windows, newest last, at most ten; kept in memory only.
class ClosedWindowStack {
public:
    static constexpr std::size_t limit = 10;

    sigc::signal<void()> changed;

    const std::vector<ClosedWindow>& entries() const { return entries_; }
    void push(ClosedWindow window);
    // Some entry still has a workspace of an existing regular profile.
    bool canReopen(const std::vector<Profile>& profiles) const;
    // Takes the newest entry that still has a workspace of an existing regular profile,
    // dropping the unusable ones met on the way. The entry comes back with only those
    // workspaces, a new id, and a selected profile that has a workspace.
    std::optional<ClosedWindow> takeReopenable(const std::vector<Profile>& profiles);
    // The same for the entry whose record has `windowID`; none, and nothing dropped, when no
    // entry has it or it has no workspace left to reopen.
    std::optional<ClosedWindow> take(const Uuid& windowID, const std::vector<Profile>& profiles);
    // Every entry without the profile; entries left empty go.
    void forget(const Uuid& profileID);

private:
    std::vector<ClosedWindow> entries_;
};

// The texts of the question asked before closing a window that holds tabs of other profiles.
struct CloseQuestion {
    std::string message;
    std::string informative;
};
CloseQuestion closeQuestion(int tabs, int profiles);

inline constexpr const char* busyWindowCloseMessage =
    "A browsing-data operation is still running in this window. Wait for it to finish before closing it.";

}  // namespace mirl
