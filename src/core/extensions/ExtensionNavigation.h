#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionTabs.h"

namespace mirl {

// What the webNavigation events tell of a tab's frames. The engine reports the main frame's load,
// whose document's ready state arrives with the load's end (onDOMContentLoaded comes just before
// onCompleted). The page's web process reports each other frame's navigation: its start, where it
// knows which frame the document's request is for (else just before the new document), the new
// document, its being read and loaded; a sub-frame's load whose start was told and that fails
// ends with onErrorOccurred.
enum class NavigationEvent { beforeNavigate, committed, domContentLoaded, completed, errorOccurred };

struct NavigationEventFacts {
    NavigationEvent event = NavigationEvent::beforeNavigate;
    std::int64_t tab = -1;
    std::string url;
    // Milliseconds since 1970, as the page's clock counts.
    double timeStamp = 0;
    // onErrorOccurred's error.
    std::optional<std::string> error;
    // The frame as extensions know it (0: the main frame), the frame it is in (-1: none, or not
    // known), and the ids of their documents where known.
    std::int64_t frameID = 0;
    std::int64_t parentFrameID = -1;
    std::string documentID;
    std::string parentDocumentID;
};

// "webNavigation.onCommitted" and so on: the name an extension's world hears it by.
std::string navigationEventName(NavigationEvent event);

// The event's details as the extension's listener gets them.
JsonValue navigationEventDetails(const NavigationEventFacts& facts);

// The error text of a failed main-frame load, in the network error names extensions compare:
// a cancelled load is "net::ERR_ABORTED"; others by what the engine's message says.
std::string navigationErrorText(bool cancelled, std::string_view message);

// The answer to "webNavigation.getAllFrames" or "webNavigation.getFrame" about a tab whose page
// shows `frames` (its main frame first, as its web process tells them): every frame, with their
// ids, or the one frame the details name by "frameId" or "documentId" (both named: the frame must
// be both), without them; null where the page shows no such frame. Throws ExtensionCallError for
// details that name no frame.
JsonValue answerFrameQuery(const std::string& api, const JsonValue& details,
                           const std::vector<InjectionFrame>& frames);

}  // namespace mirl
