#pragma once

#include <sigc++/signal.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/extensions/ExtensionTabs.h"
#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

// A tab or window closed in one profile's windows, kept for reopening, as extensions know it by
// its session id (stable while it is kept).
struct ClosedSession {
    std::string sessionID;
    Date closedAt;
    // A closed tab: what it showed and where (its window's number; no tab number, it isn't
    // live). A closed window: the profile's tabs it held.
    std::optional<ExtensionTabFacts> tab;
    std::optional<ExtensionWindowFacts> window;
};

// What a restore opened: the live tab, or the live window with its tabs.
struct RestoredSession {
    Date restoredAt;
    std::optional<ExtensionTabFacts> tab;
    std::optional<ExtensionWindowFacts> window;
};

// Another computer's open tabs of the profile, as sync last brought them.
struct SyncedDevice {
    std::string name;
    Date updatedAt;
    std::vector<ExtensionTabFacts> tabs;
};

// What the sessions namespace asks of the browser for one profile.
class SessionsHost {
public:
    virtual ~SessionsHost() = default;

    // The closed tabs and windows, the latest closed first.
    virtual std::vector<ClosedSession> recentlyClosed() = 0;
    // Reopens the kept entry with the id (none: the latest closed) as the browser's own reopen
    // does; none when nothing with it is kept.
    virtual std::optional<RestoredSession> restore(const std::optional<std::string>& sessionID) = 0;
    // The other computers with open tabs of the profile, the latest updated first.
    virtual std::vector<SyncedDevice> devices() = 0;

    // The closed tabs or windows changed.
    sigc::signal<void()> changed;
};

// The most entries one answer lists.
inline constexpr std::size_t maxSessionResults = 25;

// What getRecentlyClosed answers: at most `maxResults` of the closed entries, each as a
// Session ({lastModified, tab} or {lastModified, window}). Throws ExtensionCallError for a
// filter it can't take.
JsonValue describeRecentlyClosed(const std::vector<ClosedSession>& closed, const JsonValue& filter,
                                 const InstalledExtension& record);

// "sessions": the profile's recently closed tabs and windows, reopened as the browser's own
// reopen does, and the open tabs of the other computers sync knows. Extensions that hold the
// permission hear each change of the closed entries.
std::unique_ptr<ExtensionApiNamespace> makeSessionsApi(std::shared_ptr<SessionsHost> host,
                                                       ExtensionApiEvents events);

}  // namespace mirl
