#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/base/Uuid.h"
#include "core/model/Favorite.h"
#include "core/omnibar/OmnibarPresentation.h"
#include "core/omnibar/Suggestion.h"

namespace mirl {

class BrowserWindowState;
class Url;

// What the address-bar panel does when the user commits, moves, completes or closes it. Every
// operation carries the ids of the opening and profile it was made for and does nothing once
// the bar has closed, reopened, switched profile or the window has gone. Main thread.
class OmnibarController {
public:
    // Puts plain text on the clipboard.
    using CopyText = std::function<void(const std::string&)>;

    // The ids a callback was made with.
    struct Capture {
        Uuid focusID;
        Uuid profileID;
    };

    OmnibarController(BrowserWindowState& window, CopyText copyText);

    BrowserWindowState& window() const { return window_; }
    Capture capture() const;
    bool isActive(const Capture& capture) const;
    // Brings the engine up to date for the field's text before a row is looked up.
    void refreshIfStale();
    std::optional<ModifiedReturnAction> modifiedAction(const OmnibarKeys& keys) const;

    // A modified Return (no row) or click (with the row and the text it was shown for). True
    // when settled; false when submit() must perform it.
    bool alternateSubmit(const OmnibarKeys& keys, const std::optional<Suggestion>& row, const Capture& capture,
                         const std::optional<std::string>& shownText = std::nullopt);
    void submit(const std::optional<Suggestion>& row, const Capture& capture,
                const std::optional<std::string>& shownText = std::nullopt);
    // Return or a click: the modified action first, else the ordinary one.
    void commit(const OmnibarKeys& keys, const std::optional<Suggestion>& row, const Capture& capture,
                const std::optional<std::string>& shownText = std::nullopt);

    void moveSelection(int step, const Capture& capture);
    // Tab without an inline completion to accept.
    void complete(const Capture& capture);
    // Escape.
    void cancel(const Capture& capture);

private:
    BrowserWindowState& window_;
    CopyText copyText_;
};

// Opens an address from the address bar: into the blank selected tab, else a new tab (not
// selected for `background`); the bar closes.
void openOmnibarURL(BrowserWindowState& window, const Url& url, bool background);
// Opens `url` when the window's pinned tab of the shortcut shows the same page; false (the bar
// stays open) otherwise.
bool openPinnedShortcut(BrowserWindowState& window, const Uuid& shortcutID, const Url& url);
// Opens a bookmark's saved split: both pages side by side at its divider; false when an
// address gives no URL or the divider is not finite.
bool openSavedSplit(BrowserWindowState& window, const Favorite& favorite);

}  // namespace mirl
