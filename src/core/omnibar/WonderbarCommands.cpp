/*
 * Builds the palette's command rows from a snapshot of the window's facts and runs a chosen
 * command against such a snapshot. A command is a name with a text payload, which the palette
 * functions write and which is split into values again when the command runs. The row list is also
 * the gate: running a command rebuilds the rows and refuses one that is not among them, before any
 * action is called. Nothing is kept between calls, so the caller has to pass a situation that
 * describes the window at that moment.
 */
#include "core/omnibar/WonderbarCommands.h"

#include <algorithm>

namespace mirl {

namespace palette {

namespace {

// Joins the values with a comma and a space, the separator that values() splits on. A value must
// therefore not contain that pair itself, or the later values would shift to other positions.
WonderbarCommand make(const char* name, std::vector<std::string> values) {
    std::string payload;
    for (const auto& value : values) {
        if (!payload.empty()) payload += ", ";
        payload += value;
    }
    return {name, payload};
}

// performWonderbarCommand compares with the exact text "true", so these spellings are part of the
// payload format.
const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

WonderbarCommand newTab() { return {"newTab", ""}; }
WonderbarCommand page(BrowserPage page) { return make("page", {toString(page)}); }
WonderbarCommand reopen(const Uuid& closedID) { return make("reopen", {closedID.toString()}); }
WonderbarCommand duplicate(const Uuid& tabID) { return make("duplicate", {tabID.toString()}); }
WonderbarCommand bookmark(const Uuid& tabID) { return make("bookmark", {tabID.toString()}); }
WonderbarCommand copyURL(const Uuid& tabID) { return make("copyURL", {tabID.toString()}); }
WonderbarCommand popOut(const Uuid& tabID) { return make("popOut", {tabID.toString()}); }
WonderbarCommand pin(const Uuid& tabID, bool pin) { return make("pin", {tabID.toString(), flag(pin)}); }
WonderbarCommand mute(const Uuid& tabID, bool mute) { return make("mute", {tabID.toString(), flag(mute)}); }
WonderbarCommand split(const Uuid& tabID, const Uuid& otherID) {
    return make("split", {tabID.toString(), otherID.toString()});
}
WonderbarCommand endSplit(const Uuid& left, const Uuid& right) {
    return make("endSplit", {left.toString(), right.toString()});
}
WonderbarCommand saveSplit(const Uuid& left, const Uuid& right) {
    return make("saveSplit", {left.toString(), right.toString()});
}
WonderbarCommand move(const Uuid& tabID, const Uuid& profileID) {
    return make("move", {tabID.toString(), profileID.toString()});
}
WonderbarCommand switchProfile(const Uuid& profileID) { return make("switchProfile", {profileID.toString()}); }

}  // namespace palette

namespace {

// The id comes from the command and not from the title, so rows with the same title, such as two
// splits with tabs of equal name, are told apart by their commands.
Suggestion row(const WonderbarCommand& command, std::string title, std::string detail, MirlIcon icon) {
    Suggestion out;
    out.id = "command-" + command.key();
    out.title = std::move(title);
    out.detail = std::move(detail);
    out.icon = icon;
    out.kind = SuggestionKind::command;
    out.command = command;
    return out;
}

struct PageRow {
    BrowserPage page;
    const char* name;
    const char* host;
    MirlIcon icon;
};

// The array order is the order of the page rows. The favorites page is worded as "bookmarks" in
// both its title and its address.
const PageRow pageRows[] = {
    {BrowserPage::history, "history", "history", MirlIcon::history},
    {BrowserPage::favorites, "bookmarks", "bookmarks", MirlIcon::favorite},
    {BrowserPage::downloads, "downloads", "downloads", MirlIcon::download},
    {BrowserPage::cookies, "cookies", "cookies", MirlIcon::cookie},
    {BrowserPage::settings, "settings", "settings", MirlIcon::settings},
    {BrowserPage::profiles, "profiles", "profiles", MirlIcon::profile},
    {BrowserPage::extensions, "extensions", "extensions", MirlIcon::extensionPuzzle},
};

// The closed scope leaves the switch and takes the final return, which gives the function a result
// on every path.
const char* scopeTitle(WonderbarScope scope) {
    switch (scope) {
        case WonderbarScope::tabs:
            return "search open tabs";
        case WonderbarScope::history:
            return "search history";
        case WonderbarScope::bookmarks:
            return "search bookmarks";
        case WonderbarScope::closed:
            break;
    }
    return "search recently closed tabs";
}

MirlIcon scopeIcon(WonderbarScope scope) {
    switch (scope) {
        case WonderbarScope::tabs:
            return MirlIcon::sidebar;
        case WonderbarScope::bookmarks:
            return MirlIcon::favorite;
        case WonderbarScope::history:
        case WonderbarScope::closed:
            break;
    }
    return MirlIcon::history;
}

// False for an empty list as well, so the caller checks first that the tab has media at all.
bool anyUnmuted(const std::vector<bool>& muted) {
    return std::any_of(muted.begin(), muted.end(), [](bool m) { return !m; });
}

// Undoes make(). For "A, true" the comma is found at 1, "A" is taken and three characters are
// dropped; the second pass finds no separator, takes "true" and stops. An empty payload gives an
// empty list.
std::vector<std::string> values(const WonderbarCommand& command) {
    std::vector<std::string> out;
    std::string_view rest = command.payload;
    while (!rest.empty()) {
        auto comma = rest.find(", ");
        out.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 2);
    }
    return out;
}

// A missing value and one that doesn't parse both come back as none, so callers need only one
// check.
std::optional<Uuid> uuidAt(const std::vector<std::string>& values, std::size_t index) {
    if (index >= values.size()) return std::nullopt;
    return Uuid::fromString(values[index]);
}

}  // namespace

Suggestion wonderbarScopeRow(WonderbarScope scope) {
    return row(WonderbarCommand::scope(scope), scopeTitle(scope), std::string("@") + toString(scope), scopeIcon(scope));
}

// The order of the pushes is the order shown. Since performWonderbarCommand accepts only commands
// found in this list, a condition changed here also changes what can be run.
std::vector<Suggestion> wonderbarCommandRows(const PaletteSituation& situation) {
    std::vector<Suggestion> rows;
    rows.push_back(row(palette::newTab(), "new tab", "open an empty tab", MirlIcon::plus));
    // Only the most recently closed tab gets a row, with its saved title as the detail.
    if (!situation.closedTabs.empty())
        rows.push_back(row(palette::reopen(situation.closedTabs.front().first), "reopen last closed tab",
                           situation.closedTabs.front().second, MirlIcon::history));
    if (const auto& tab = situation.selectedTab) {
        // Copying, popping out, bookmarking, duplicating and pinning are offered only for a tab
        // with an address; the mute, split and move rows below have their own conditions.
        if (tab->hasAddress) {
            rows.push_back(row(palette::copyURL(tab->id), "copy current URL", "Ctrl+Shift+C", MirlIcon::copy));
            if (tab->canPopOut)
                rows.push_back(row(palette::popOut(tab->id), "pop out tab", "keep this page and its saved pin",
                                   MirlIcon::external));
            rows.push_back(row(palette::bookmark(tab->id), "save bookmark…", tab->displayTitle, MirlIcon::favorite));
            rows.push_back(row(palette::duplicate(tab->id), "duplicate tab", tab->displayTitle, MirlIcon::copy));
            // The command carries the wanted state and not a toggle: a pinned tab offers pin with
            // false. Running a stale row therefore can't flip the tab the wrong way.
            rows.push_back(row(palette::pin(tab->id, !tab->pinned), tab->pinned ? "unpin tab" : "pin tab",
                               tab->displayTitle, MirlIcon::pinned));
        }
        if (!tab->mediaMuted.empty()) {
            // One audible source is enough to offer muting: states muted and unmuted give "mute
            // tab", and only when all are muted does the row read "unmute tab".
            const bool mute = anyUnmuted(tab->mediaMuted);
            rows.push_back(row(palette::mute(tab->id, mute), mute ? "mute tab" : "unmute tab", tab->displayTitle,
                               mute ? MirlIcon::muted : MirlIcon::volume));
        }
        if (const auto& split = situation.activeSplit) {
            if (situation.canSaveSplit)
                rows.push_back(row(palette::saveSplit(split->left, split->right), "save split view…",
                                   "save both pages as one bookmark", MirlIcon::favorite));
            rows.push_back(row(palette::endSplit(split->left, split->right), "end split view",
                               "keep both tabs open", MirlIcon::collapse));
        }
        // The selected tab may be in the splittable list itself, so it is skipped to avoid pairing
        // a tab with itself.
        if (tab->webPage && tab->hasAddress)
            for (const auto& other : situation.splittableTabs)
                if (other.id != tab->id)
                    rows.push_back(row(palette::split(tab->id, other.id), "split with " + other.displayTitle,
                                       "open side by side", MirlIcon::expand));
        // Private mode blocks moving in both directions: a private profile offers no move rows,
        // and private profiles are not offered as targets.
        if (!situation.currentProfilePrivate)
            for (const auto& profile : situation.profiles)
                if (profile.id != situation.currentProfile && !profile.privateMode)
                    rows.push_back(row(palette::move(tab->id, profile.id), "move tab to " + profile.name,
                                       "open in that profile’s session", MirlIcon::profiles));
    }
    // The rows from here on don't depend on a selected tab, so they are present even when the
    // window has none.
    for (auto scope : allWonderbarScopes()) rows.push_back(wonderbarScopeRow(scope));
    for (const auto& page : pageRows)
        rows.push_back(row(palette::page(page.page), std::string("open ") + page.name,
                           std::string("mirl://") + page.host, page.icon));
    // Unlike the move rows, switching is offered for private profiles too.
    for (const auto& profile : situation.profiles)
        if (profile.id != situation.currentProfile)
            rows.push_back(row(palette::switchProfile(profile.id), "switch to " + profile.name, "profile",
                               MirlIcon::profiles));
    return rows;
}

// Checks that the command is still offered, decodes its payload and calls the matching action. The
// branches check the ids again against the situation, so an action receives an id that was found
// there.
bool performWonderbarCommand(const WonderbarCommand& command, const PaletteSituation& situation,
                             PaletteActions& actions) {
    auto rows = wonderbarCommandRows(situation);
    // Name and values have to match a current row. A "pin" row kept on screen after the tab was
    // pinned carries true while the rebuilt row carries false, so it is refused.
    if (std::none_of(rows.begin(), rows.end(), [&](const Suggestion& r) { return r.command == command; }))
        return false;
    const auto v = values(command);
    const auto& name = command.name;
    // Every command that names a tab acts only on the window's selected tab.
    auto target = [&](std::size_t index) -> const PaletteTab* {
        auto id = uuidAt(v, index);
        return id && situation.selectedTab && situation.selectedTab->id == *id ? &*situation.selectedTab : nullptr;
    };
    // Choosing a scope keeps the address bar open and only replaces its text; the trailing space
    // lets the user type the search words straight after it.
    if (auto scope = command.scopeValue()) {
        actions.setOmnibarQuery(std::string("@") + toString(*scope) + " ");
        return true;
    }
    if (name == "newTab") {
        actions.dismissOmnibar();
        actions.openNewTab();
        return true;
    }
    if (name == "page") {
        auto page = v.empty() ? std::nullopt : browserPageFromString(v[0]);
        // Refused before the bar is dismissed, as in the other branches, so a false result leaves
        // the window as it was.
        if (!page) return false;
        actions.dismissOmnibar();
        actions.openPage(*page);
        return true;
    }
    if (name == "reopen") {
        auto id = uuidAt(v, 0);
        // Looks through the whole closed list, though the row check above has already narrowed the
        // command to its first entry.
        if (!id || std::none_of(situation.closedTabs.begin(), situation.closedTabs.end(),
                                [&](const auto& closed) { return closed.first == *id; }))
            return false;
        actions.dismissOmnibar();
        actions.reopenClosedTab(*id);
        return true;
    }
    if (name == "switchProfile") {
        auto id = uuidAt(v, 0);
        if (!id || std::none_of(situation.profiles.begin(), situation.profiles.end(),
                                [&](const PaletteProfile& p) { return p.id == *id; }))
            return false;
        actions.dismissOmnibar();
        actions.switchProfile(*id);
        return true;
    }
    if (name == "endSplit" || name == "saveSplit") {
        auto left = uuidAt(v, 0), right = uuidAt(v, 1);
        const auto& split = situation.activeSplit;
        // A side that failed to parse is none and compares unequal to the split's id, so it is
        // refused here. The sides count too: the same two tabs in swapped order don't match.
        if (!split || split->left != left || split->right != right) return false;
        actions.dismissOmnibar();
        if (name == "endSplit")
            actions.endSplit();
        else
            actions.saveSplitAsBookmark();
        return true;
    }
    // All the commands below carry the tab's id as their first value, so one check of the selected
    // tab covers them.
    const PaletteTab* tab = target(0);
    if (!tab) return false;
    const Uuid id = tab->id;
    if (name == "duplicate" || name == "bookmark" || name == "copyURL") {
        actions.dismissOmnibar();
        if (name == "duplicate") actions.duplicateTab(id);
        if (name == "bookmark") actions.bookmarkTab(id);
        if (name == "copyURL") actions.copyTabAddress(id);
        return true;
    }
    if (name == "popOut") {
        // The action comes before the dismissal here, because it can refuse; the address bar then
        // stays open and false is returned.
        if (!actions.popOutTab(id)) return false;
        actions.dismissOmnibar();
        return true;
    }
    if (name == "pin") {
        const bool want = v.size() > 1 && v[1] == "true";
        if (want == tab->pinned) return false;
        actions.dismissOmnibar();
        actions.setPinned(id, want);
        return true;
    }
    if (name == "mute") {
        // Without media there is nothing to flip, so the command counts as refused.
        if (tab->mediaMuted.empty()) return false;
        const bool want = v.size() > 1 && v[1] == "true";
        actions.dismissOmnibar();
        // The action only flips a source, so those already in the wanted state are skipped. Muting
        // a tab with states true, false, false flips sources 1 and 2.
        for (std::size_t i = 0; i < tab->mediaMuted.size(); ++i)
            if (tab->mediaMuted[i] != want) actions.toggleMediaMuted(id, i);
        return true;
    }
    if (name == "split") {
        auto other = uuidAt(v, 1);
        const auto& list = situation.splittableTabs;
        auto holds = [&](const Uuid& wanted) {
            return std::any_of(list.begin(), list.end(), [&](const PaletteTab& t) { return t.id == wanted; });
        };
        // Both tabs have to be splittable. The rows check only that the other tab is in the list,
        // so the selected one is checked here.
        if (!other || !holds(*other) || !holds(id)) return false;
        actions.dismissOmnibar();
        actions.showSplit(id, *other);
        return true;
    }
    if (name == "move") {
        auto profileID = uuidAt(v, 1);
        if (situation.currentProfilePrivate || !profileID) return false;
        auto profile = std::find_if(situation.profiles.begin(), situation.profiles.end(),
                                    [&](const PaletteProfile& p) { return p.id == *profileID; });
        // An unknown profile has to be ruled out first, since the end iterator can't be read for
        // its private mode.
        if (profile == situation.profiles.end() || profile->privateMode) return false;
        actions.dismissOmnibar();
        actions.moveTab(id, *profileID);
        return true;
    }
    return false;
}

}  // namespace mirl
