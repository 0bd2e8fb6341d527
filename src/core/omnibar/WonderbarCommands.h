#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/omnibar/Suggestion.h"
#include "core/search/WonderbarInput.h"
#include "core/web/BrowserSplit.h"

namespace mirl {

// The command palette's commands: which rows a window offers and what running one does. The
// window supplies its facts and its operations; the rules here decide.

// The commands, as rows carry them. A command's values are kept in its payload.
namespace palette {
WonderbarCommand newTab();
WonderbarCommand page(BrowserPage page);
WonderbarCommand reopen(const Uuid& closedID);
WonderbarCommand duplicate(const Uuid& tabID);
WonderbarCommand bookmark(const Uuid& tabID);
WonderbarCommand copyURL(const Uuid& tabID);
WonderbarCommand popOut(const Uuid& tabID);
WonderbarCommand pin(const Uuid& tabID, bool pin);
WonderbarCommand mute(const Uuid& tabID, bool mute);
WonderbarCommand split(const Uuid& tabID, const Uuid& otherID);
WonderbarCommand endSplit(const Uuid& left, const Uuid& right);
WonderbarCommand saveSplit(const Uuid& left, const Uuid& right);
WonderbarCommand move(const Uuid& tabID, const Uuid& profileID);
WonderbarCommand switchProfile(const Uuid& profileID);
}  // namespace palette

// A tab as the palette reads it.
struct PaletteTab {
    Uuid id;
    std::string displayTitle;
    bool hasAddress = false;
    bool webPage = true;
    bool pinned = false;
    // A pinned tab that left its pinned page.
    bool canPopOut = false;
    // The muted state of each of the tab's media sources.
    std::vector<bool> mediaMuted;
};

struct PaletteProfile {
    Uuid id;
    std::string name;
    bool privateMode = false;
};

// What the palette reads of a window when it builds its rows or runs a command.
struct PaletteSituation {
    // The selected tab of the window's current profile, when it is live.
    std::optional<PaletteTab> selectedTab;
    // The recently closed tabs, most recent first: id and saved title.
    std::vector<std::pair<Uuid, std::string>> closedTabs;
    Uuid currentProfile;
    bool currentProfilePrivate = false;
    std::vector<PaletteProfile> profiles;
    // The split holding the selected tab, both tabs live.
    std::optional<BrowserSplit> activeSplit;
    bool canSaveSplit = false;
    // The window's tabs that can enter a split.
    std::vector<PaletteTab> splittableTabs;
};

// What running a command does to the window.
class PaletteActions {
public:
    virtual ~PaletteActions() = default;
    virtual void dismissOmnibar() = 0;
    virtual void setOmnibarQuery(const std::string& text) = 0;
    virtual void openNewTab() = 0;
    virtual void openPage(BrowserPage page) = 0;
    virtual void reopenClosedTab(const Uuid& closedID) = 0;
    virtual void duplicateTab(const Uuid& tabID) = 0;
    virtual void bookmarkTab(const Uuid& tabID) = 0;
    virtual void copyTabAddress(const Uuid& tabID) = 0;
    // Turns the pinned tab into a regular one; false when it cannot.
    virtual bool popOutTab(const Uuid& tabID) = 0;
    virtual void setPinned(const Uuid& tabID, bool pinned) = 0;
    // Flips the muted state of the tab's media source at `index`.
    virtual void toggleMediaMuted(const Uuid& tabID, std::size_t index) = 0;
    virtual void showSplit(const Uuid& left, const Uuid& right) = 0;
    virtual void endSplit() = 0;
    virtual void saveSplitAsBookmark() = 0;
    virtual void moveTab(const Uuid& tabID, const Uuid& profileID) = 0;
    virtual void switchProfile(const Uuid& profileID) = 0;
};

// The row that narrows the palette to a scope.
Suggestion wonderbarScopeRow(WonderbarScope scope);
// The command rows for the window, in the palette's order.
std::vector<Suggestion> wonderbarCommandRows(const PaletteSituation& situation);
// Runs a command while the window still offers it; false when refused (nothing changed).
bool performWonderbarCommand(const WonderbarCommand& command, const PaletteSituation& situation,
                             PaletteActions& actions);

}  // namespace mirl
