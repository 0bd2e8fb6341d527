#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/model/Profile.h"
#include "core/sites/IconImage.h"

namespace mirl {

class FaviconProvider;
struct SavedTab;
struct TabGroup;
struct WindowWorkspace;
class BrowserTab;
class ProfileRuntime;

// The picture of another profile's sidebar shown during a swipe or a switch between profiles:
// its pins, groups and tabs, made from saved records and the live tabs that already exist.
// Every function computes afresh; the entries borrow the records they were made from, which
// must outlive them.
namespace ProfileSidebarPreview {

// The previewed profile as a window holds it: a profile's open tabs live in the windows'
// workspaces, so its tabs and selected tab are those of the window's workspace of it, when the
// window has one. It borrows them: a swipe reads it on every frame, and a copy of the profile
// would copy its history, bookmarks and every tab with it. A profile stands for itself, and must
// outlive what is made from it.
struct WindowRecord {
    WindowRecord(const Profile& profile)
        : profile(profile), tabs(profile.tabs), selectedTab(profile.selectedTab) {}
    WindowRecord(const Profile& profile, const WindowWorkspace* workspace);
    // Its pins, pinned groups, id and private mode.
    const Profile& profile;
    const std::vector<SavedTab>& tabs;
    const std::optional<Uuid>& selectedTab;
};
inline WindowRecord windowRecord(const Profile& profile, const WindowWorkspace* workspace) {
    return {profile, workspace};
}

// One row of the preview's tab list: a tab (or a pin shown as a row), a group's header, or the
// new-tab row.
struct Entry {
    enum class Kind { tab, group, newTab };
    Kind kind = Kind::newTab;
    const SavedTab* tab = nullptr;
    const TabGroup* group = nullptr;
    // A tab's group: a member listed under a group carries that group's id.
    std::optional<Uuid> groupID;
    // The tab's id, the group's, or the new-tab row's fixed id.
    Uuid id() const;
};
// The id the live tab list gives its own new-tab row, too.
const Uuid& newTabEntryID();

// The profile's pins: its pin shortcuts when it has them (even none), else its pinned tabs.
std::vector<const SavedTab*> pinnedTabs(const WindowRecord& record);
// Pins of the pinned row ("row" presentation) and of the grid.
std::vector<const SavedTab*> rowPins(const WindowRecord& record);
std::vector<const SavedTab*> gridPins(const WindowRecord& record);

// The row pins, the groups that carry their own members, the new-tab row, then the window's
// placed groups and loose tabs in its sidebar order (what it does not order comes after).
std::vector<Entry> entries(const WindowRecord& record, const WindowWorkspace* workspace);
// A group's header, and its members unless it is collapsed.
std::vector<Entry> groupEntries(const TabGroup& group, const std::map<Uuid, std::vector<const SavedTab*>>& members);

// Whether a saved tab shows as selected: the profile's selected tab, or the pin or member that
// the selected live tab stands for.
bool isSelected(const WindowRecord& record, const ProfileRuntime* runtime, const Uuid& id);

// The pin area's height for a number of grid pins: rows of 32 with 4 between them (at most 6),
// or a grid of tiles 32 high with 6 between rows (at most 15 pins); 0 without pins.
double pinAreaHeight(int count, bool rowLayout);
// The grid's columns: the count up to 3, 2 for 4, else 3.
int pinColumns(int count);
// The tab list's top inset without a pin area: 10 when the profile has row pins.
double tabListTopInset(bool pinAreaShown, bool hasRowPins);
// A row's title: the live tab's, else the pin's title, the custom title or the title, without
// a leading "https://" or "http://" in any letter case.
std::string rowTitle(const SavedTab& tab, const BrowserTab* live);

// A row's or a tile's icon: the glyph the tab was given (a pin's own, else the tab's), the live
// tab's site icon, else the icon the site icons hold in memory for its address (under the
// profile's id for a private profile; never fetched), and the page it shows.
struct RowIcon {
    std::optional<std::string> glyph;
    IconImageRef image;
    BrowserPage page = BrowserPage::web;
};
RowIcon siteIcon(const Profile& profile, const SavedTab& tab, const BrowserTab* live, const FaviconProvider* icons);

}  // namespace ProfileSidebarPreview

}  // namespace mirl
