#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/model/InstalledExtension.h"
#include "core/web/PageSnapshots.h"

namespace mirl {

// The small numbers extensions know tabs and windows by: each id gets the next one the first
// time an extension sees it and keeps it while the program runs.
class ExtensionIdentifiers {
public:
    std::int64_t number(const Uuid& id);
    std::optional<Uuid> id(std::int64_t number) const;
    // `id` takes over the number `number` had, as a tab moved into another window keeps its
    // number though the window made it afresh.
    void rebind(const Uuid& id, std::int64_t number);

private:
    std::map<Uuid, std::int64_t> numbers_;
    std::map<std::int64_t, Uuid> ids_;
    std::int64_t next_ = 1;
};

// A live tab of the extension's profile, as its window shows it.
struct ExtensionTabFacts {
    std::int64_t id = 0;
    std::int64_t windowID = 0;
    std::int64_t index = 0;
    bool active = false;
    bool pinned = false;
    bool loading = false;
    bool audible = false;
    bool isPrivate = false;
    // In the window's multi-selection, or its selected tab.
    bool highlighted = false;
    // Asleep: its page released until it is shown again.
    bool discarded = false;
    // The number of its group; -1 outside every group.
    std::int64_t groupID = -1;
    std::string title;
    std::optional<std::string> url;
};

// A tab group as extensions see it: one of a window's own groups, or one of the profile's
// pinned groups, which every window shows (named with the window it was first seen in).
struct ExtensionGroupFacts {
    std::int64_t id = 0;
    std::int64_t windowID = 0;
    std::string title;
    // The group's colour index in the browser's palette.
    std::int64_t color = 2;
    bool collapsed = false;
};

// A window holding the extension's profile, its tabs of that profile in order.
struct ExtensionWindowFacts {
    std::int64_t id = 0;
    bool focused = false;
    bool isPrivate = false;
    int width = 0;
    int height = 0;
    std::vector<ExtensionTabFacts> tabs;
    // "normal", "minimized", "maximized" or "fullscreen".
    std::string state = "normal";
};

// Whether the extension learns a tab's address and title: with the "tabs" permission, or a
// website grant that covers the address.
bool revealsTabAddress(const InstalledExtension& record, const std::optional<std::string>& url);

// Whether the extension may run scripts and style sheets in a page at `url`: a website grant
// must cover it; the "tabs" permission alone doesn't.
bool mayScriptInPage(const InstalledExtension& record, const std::optional<std::string>& url);

// The script of a `scripting.executeScript`, `insertCSS` or `removeCSS` call as the page runs
// it, from its details object: the function's source and arguments, a code string (version 2's
// `tabs.executeScript`), a file list (whose texts `read` gives) or style text, and the frames it
// goes to. Throws ExtensionCallError.
struct ExtensionInjection {
    std::int64_t tab = 0;
    // Runs in the page's own world instead of the extension's.
    bool mainWorld = false;
    // A function body that `return`s the result (possibly a promise), or whole scripts whose last
    // value is the result.
    std::optional<std::string> functionBody;
    std::vector<std::string> scripts;
    // The documents named by the ids their scripts' senders carry, or the frames named by theirs
    // (0: the main frame), or every frame; none of them: the tab's main frame.
    std::vector<std::string> documentIDs;
    std::vector<std::int64_t> frameIDs;
    bool allFrames = false;
    // The frames named and every frame under them (version 2's frame with all frames).
    bool framesBelow = false;
    // Whether it goes into about:blank and about:srcdoc frames too; version 2 asks for them with
    // "matchAboutBlank".
    bool aboutFrames = true;
    // When it runs in each frame: "document_start", "document_end" or "document_idle" (the
    // frame's document is loading, has been read, has loaded); at once where it already has.
    std::string runAt = "document_idle";
    // For `insertCSS` and `removeCSS`: the style text, which the browser puts into the frame
    // beside the page's own style sheets (where no script of the page sees it) or takes out; it
    // cascades as the user's style where "cssOrigin" (version 2) or "origin" says so. The
    // function body is the way for a frame the browser can't name by its address.
    struct Style {
        std::string css;
        bool removal = false;
        bool userOrigin = false;
    };
    std::optional<Style> style;
};
// `version2`: the call comes from version 2's `tabs` functions, whose frame named with all frames
// takes the frames under it too.
ExtensionInjection extensionInjection(
    const std::string& api, const JsonValue& details,
    const std::function<std::optional<std::string>(const std::string&)>& read, bool version2 = false);

// A frame of a tab's page as its web process tells it: the id extensions know it by (0 for the
// main frame), the address and origin of its document and that document's id.
struct InjectionFrame {
    std::int64_t frameID = 0;
    std::string url;
    std::string origin;
    std::string documentID;
    // The web process's own id of the frame, which it is reached by.
    std::uint64_t engineID = 0;
    // The frame it is in, by the id extensions know; none for the main frame or where not known.
    std::optional<std::int64_t> parentFrameID;
};

// The address pattern that names a frame's document for a style sheet put beside the page's own:
// its scheme, host and path, as the engine's patterns name no port, query or fragment; none for a
// document without an address of its own (about:blank, srcdoc, blob:, data:) or of another scheme.
std::optional<std::string> insertedStylePattern(const InjectionFrame& frame);

// Whether the extension may run scripts in a frame: a grant must cover its address or, for a
// document without one of its own (about:blank, srcdoc, blob:), its origin.
bool mayScriptInFrame(const InstalledExtension& record, const InjectionFrame& frame);

// The frames of `frames` (the tab's, its main frame first) that an injection goes to, in the
// order its results are given. Frames the extension may not reach are left out of all frames
// and fail the call where named. Throws ExtensionCallError.
std::vector<InjectionFrame> injectionFrames(const InstalledExtension& record,
                                            const ExtensionInjection& injection,
                                            const std::vector<InjectionFrame>& frames);

// The tab as extensions get it ("id", "windowId", "index", "active", "pinned", "status", ...),
// "url" and "title" only where `revealsTabAddress`.
JsonValue describeExtensionTab(const ExtensionTabFacts& tab, const InstalledExtension& record);
// What `tabs.onUpdated` tells the extension of a tab that was `before` (none: not heard of) and is
// `now`: the status, address, title and pin that changed, the address and title only where
// `revealsTabAddress`; an empty object when nothing it may see changed.
JsonValue extensionTabChanges(const std::optional<ExtensionTabFacts>& before, const ExtensionTabFacts& now,
                              const InstalledExtension& record);
// The window, with its tabs when `populate`.
JsonValue describeExtensionWindow(const ExtensionWindowFacts& window, const InstalledExtension& record,
                                  bool populate);

// What a `windows.update` object asks of a window. Throws ExtensionCallError: "invalid window
// frame" for a frame part that is no finite number or a size below 1 (the place is checked, but
// GTK places windows itself), the arguments' text for anything else it can't take.
struct ExtensionWindowUpdate {
    std::optional<bool> focused;
    std::optional<std::string> state;
    std::optional<double> width;
    std::optional<double> height;
};
ExtensionWindowUpdate extensionWindowUpdate(const JsonValue& info);

// The tabs of the windows that a `tabs.query` object selects, in window and tab order.
// `currentWindow` is the window the caller counts as current (none: no window is). Throws
// ExtensionCallError for a query it can't take.
std::vector<ExtensionTabFacts> queryExtensionTabs(const std::vector<ExtensionWindowFacts>& windows,
                                                  const JsonValue& query,
                                                  std::optional<std::int64_t> currentWindow,
                                                  const InstalledExtension& record);

// Where a new tab goes in a list of `count` tabs: the asked index held within the list, the end
// without one.
std::size_t newTabIndex(const std::optional<std::int64_t>& index, std::size_t count);

// Where a tab or window the extension opens at `url` goes: a website's, an extension's, an
// "about:" or a built-in page's address as it is; none, the start page, for an address no tab
// loads (another browser's "chrome://" pages, "data:"), so that the answer names what opened.
std::optional<Url> extensionTabAddress(const Url& url);

// The name extensions know a group colour index by, and the index a name stands for (none for
// a name that isn't a colour). The palette has six fixed colours and the system's accent;
// names of colours it lacks take the nearest one.
std::string extensionGroupColor(std::int64_t index);
std::optional<std::int64_t> extensionGroupColorIndex(const std::string& name);

// The group as extensions get it ("id", "windowId", "title", "color", "collapsed").
JsonValue describeExtensionGroup(const ExtensionGroupFacts& group);
// The groups a `tabGroups.query` object selects. `currentWindow` as for `queryExtensionTabs`.
// Throws ExtensionCallError for a query it can't take.
std::vector<ExtensionGroupFacts> queryExtensionGroups(const std::vector<ExtensionGroupFacts>& groups,
                                                      const JsonValue& query,
                                                      std::optional<std::int64_t> currentWindow);
// What a `tabGroups.update` object asks of a group. Throws ExtensionCallError.
struct ExtensionGroupUpdate {
    std::optional<std::string> title;
    std::optional<std::int64_t> color;
    std::optional<bool> collapsed;
};
ExtensionGroupUpdate extensionGroupUpdate(const JsonValue& properties);

// The zoom a `tabs.setZoom` factor asks for: 0 is the default zoom, anything else must lie
// within the zoom the browser's own commands reach. Throws ExtensionCallError.
inline constexpr double extensionMinimumZoom = 0.5;
inline constexpr double extensionMaximumZoom = 3.0;
double extensionZoomFactor(const JsonValue& factor);

// Where `count` tabs moved together go in a window whose list (without them) holds `pinned`
// pinned tabs before `others` unpinned ones: the asked index (-1: the end) held within the
// moved tabs' own part, pinned tabs staying before unpinned ones.
std::size_t extensionMoveIndex(std::int64_t index, bool pinned, std::size_t pinnedCount, std::size_t others);

// A picture of a page as a "data:" address: "jpeg" (quality 0...100) or "png". None when it
// can't be encoded.
std::optional<std::string> extensionCaptureAddress(const PageSnapshot& snapshot, const std::string& format,
                                                   int quality);

}  // namespace mirl
