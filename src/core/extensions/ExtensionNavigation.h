#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"

namespace mirl {

// What the webNavigation events tell of a tab's main frame. The engine reports the main frame's
// load only, so every event is of frame 0, and the document's ready state arrives with its load's
// end: onDOMContentLoaded comes just before onCompleted.
enum class NavigationEvent { beforeNavigate, committed, domContentLoaded, completed, errorOccurred };

struct NavigationEventFacts {
    NavigationEvent event = NavigationEvent::beforeNavigate;
    std::int64_t tab = -1;
    std::string url;
    // Milliseconds since 1970, as the page's clock counts.
    double timeStamp = 0;
    // onErrorOccurred's error.
    std::optional<std::string> error;
};

// "webNavigation.onCommitted" and so on: the name an extension's world hears it by.
std::string navigationEventName(NavigationEvent event);

// The event's details as the extension's listener gets them.
JsonValue navigationEventDetails(const NavigationEventFacts& facts);

// The error text of a failed main-frame load, in the network error names extensions compare:
// a cancelled load is "net::ERR_ABORTED"; others by what the engine's message says.
std::string navigationErrorText(bool cancelled, std::string_view message);

// The top frame as getFrame (without ids) and getAllFrames (with them) describe it.
JsonValue navigationFrame(const std::string& url, bool withIDs);

}  // namespace mirl
