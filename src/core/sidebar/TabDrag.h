#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"

namespace mirl {

class Url;

// The content format of a dragged tab; its bytes are the JSON of a TabDrag.
inline constexpr std::string_view tabDragFormat = "app.quorvel.mirl.tab";
// Drag payloads inside a window are never longer than this.
inline constexpr std::size_t dragPayloadLimit = 1024;

// A dragged tab: a reference to a tab of one window, shown for one profile.
struct TabDrag {
    Uuid window;
    Uuid profile;
    Uuid tab;
    bool operator==(const TabDrag&) const = default;
};

// {"window":…,"profile":…,"tab":…} with upper-case UUIDs.
std::string encodeTabDrag(const TabDrag& drag);

// The payload of a dragged item of a window's profile: {"window", "profile", <item key>}, each
// an id. Shared by the tab and group payloads.
struct DraggedItemIDs {
    Uuid window;
    Uuid profile;
    Uuid item;
};
std::string encodeDraggedItem(const DraggedItemIDs& ids, std::string_view itemKey);
// None for a payload over the limit, malformed or missing a member.
std::optional<DraggedItemIDs> decodeDraggedItem(std::string_view bytes, std::string_view itemKey);
// Keys in any order, UUID digits in either case; none for more than 1024 bytes, a missing key,
// a value that is not a UUID or a document that is not an object.
std::optional<TabDrag> decodeTabDrag(std::string_view bytes);

// What a drop destination of a window knows about a drag that reaches it.
struct TabDragFacts {
    Uuid windowID;
    Uuid selectedProfileID;
    std::optional<Uuid> draggedTabID;
    // The drag starts at a tab row or tile of this very window state.
    bool sourceIsTabRowOfWindow = false;
    // The window the drag began in, and the window it is over, are the destination's window.
    bool sourceWindowMatches = false;
    bool destinationWindowMatches = false;
    bool moveAllowed = false;
    std::optional<std::string> payload;
    // The tab the source holds: none when it is gone.
    struct Tab {
        Uuid id;
        Uuid windowID;
        Uuid profileID;
        bool disposed = false;
        bool pinned = false;
        // Among the window's pinned tabs, and among the tabs of its sidebar. A pinned tab counts
        // as listed only among the pinned tabs.
        bool amongPins = false;
        bool amongTabs = false;
    };
    std::optional<Tab> sourceTab;
};

// The payload of a drag that a window accepts as a tab drag of its own: a live, listed tab of
// the window and of the profile it shows, recorded as the window's dragged tab. A tab never
// leaves its window.
std::optional<TabDrag> acceptedTabDrag(const TabDragFacts& facts);

// Dropped text longer than this gives no addresses.
inline constexpr std::size_t droppedTextLimit = 64000;
inline constexpr std::size_t droppedAddressLimit = 16;

// The web addresses among given addresses: http or https with a host, no user or password,
// each once, at most 16.
std::vector<Url> webAddresses(const std::vector<Url>& candidates);
// The lines of plain text (split at LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029) that are http or
// https addresses.
std::vector<Url> droppedWebURLs(std::string_view plainText);
// The addresses of a "text/uri-list" (comment lines skipped).
std::vector<Url> droppedURIList(std::string_view uriList);
// The address of a "text/x-moz-url" (UTF-16 address, line break, title).
std::vector<Url> droppedMozURL(std::string_view bytes);

}  // namespace mirl
