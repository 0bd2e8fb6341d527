/*
 * Holds the shared state of a settings window and the rules by which it changes. Free functions
 * edit a plain state record, and SettingsRoot runs them through its private change(), which
 * compares the record before and after and signals listeners only on a real difference. Search
 * results are computed on request from the current query and the window's selected profile.
 * Preference edits take another path: they go straight to the window and schedule a save, without
 * touching this state.
 */
#include "core/settings/SettingsRoot.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/model/BrowserPreferences.h"
#include "core/windows/WindowContext.h"
#include "core/windows/TabExternalAppLinks.h"

namespace mirl {

namespace {

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

SettingsRootState openSettingsRoot(std::string_view section) {
    SettingsRootState state;
    state.section = isSettingsSection(section) ? std::string(section) : "general";
    state.searchFocused = true;
    return state;
}

bool isSettingsSearchActive(const SettingsRootState& state) { return !blank(state.query); }

// Clearing the query matters as much as setting the section, since the heading keeps describing
// search results while a search is active. The key is stored unchecked, so callers must pass a
// known one.
void selectSettingsSection(SettingsRootState& state, const std::string& section) {
    state.section = section;
    state.query.clear();
    state.selectedSetting.reset();
    state.searchFocused = false;
    state.sidebarFocused = true;
}

// At either end the state stays entirely as it was, query and focus included.
bool moveSettingsSection(SettingsRootState& state, int offset) {
    const auto next = settingsSectionAdjacentTo(state.section, offset);
    if (!next) return false;
    selectSettingsSection(state, *next);
    return true;
}

void openSettingsResult(SettingsRootState& state, const SettingsSearchResult& result) {
    state.section = result.section;
    state.selectedSetting = result.id;
    // A website result empties the pane's filter first, because an old filter could hide the very
    // row that is about to be opened.
    if (result.websiteOrigin) {
        state.websiteSearch.clear();
        state.expandedWebsites.insert(*result.websiteOrigin);
    }
    state.query.clear();
    state.searchFocused = false;
    state.sidebarFocused = true;
    state.websiteSearchFocused = false;
}

void handleSettingsShortcut(SettingsRootState& state, const SettingsShortcut& shortcut) {
    if (shortcut.kind == SettingsShortcut::Kind::section) {
        selectSettingsSection(state, shortcut.section);
        return;
    }
    state.sidebarFocused = false;
    // Ctrl+F goes to the websites pane's own filter only when that pane is shown and the main
    // query is empty. This tests for a truly empty query, so a single space already sends the
    // focus to the main search field.
    if (state.section == "websites" && state.query.empty()) {
        state.searchFocused = false;
        state.websiteSearchFocused = true;
    } else {
        state.websiteSearchFocused = false;
        state.searchFocused = true;
    }
}

void setSettingsQuery(SettingsRootState& state, std::string query) { state.query = std::move(query); }

void focusWebsiteSearch(SettingsRootState& state) {
    state.websiteSearchFocused = true;
    state.sidebarFocused = false;
    state.searchFocused = false;
}

// The section, the main query and the focus survive a profile switch.
void settingsProfileSwitched(SettingsRootState& state) {
    state.websiteSearch.clear();
    state.expandedWebsites.clear();
}

std::string settingsHeadingTitle(const SettingsRootState& state) {
    return isSettingsSearchActive(state) ? "search results" : state.section;
}

// During a search the section behind the results stays selected, so its own subtitle and badge
// return once the query is blank again.
std::string settingsHeadingSubtitle(const SettingsRootState& state) {
    return isSettingsSearchActive(state) ? "find a setting by name or what it does"
                                         : settingsSectionSubtitle(state.section);
}

bool settingsHeadingShowsAllProfiles(const SettingsRootState& state) {
    return !isSettingsSearchActive(state) && settingsSectionAppliesToAllProfiles(state.section);
}

bool settingsHeadingPassed(double headingBottom, double visibleTop) { return visibleTop > headingBottom; }

// With a page 600 high, a row at 900 with height 100 wants 900 + 50 - 300 = 650; if the content
// ends at 1200, the limit is 600 and that is returned. The lower bound is applied last, so content
// shorter than the page gives the lower bound and not a smaller number.
double settingsScrollOffset(double rowTop, double rowHeight, double pageSize, double lower, double upper) {
    const double wanted = rowHeight > pageSize ? rowTop : rowTop + rowHeight / 2 - pageSize / 2;
    return std::max(lower, std::min(wanted, upper - pageSize));
}

void writePreference(WindowContext& window, const std::function<void(BrowserPreferences&)>& change) {
    auto preferences = window.preferences();
    change(preferences);
    window.setPreferences(std::move(preferences));
    window.scheduleSave();
}

void setSidebarOnlyChrome(WindowContext& window, bool on) {
    auto preferences = window.preferences();
    preferences.sidebarOnlyChrome = on;
    window.setPreferences(preferences);
    if (!on) {
        // Read from the window again, so the second edit builds on what the window holds after the
        // first one instead of on the earlier copy.
        preferences = window.preferences();
        preferences.insetCollapsedPage = false;
        window.setPreferences(std::move(preferences));
    }
    window.scheduleSave();
}

SettingsRoot::SettingsRoot(WindowContext& window, std::string_view section,
                           std::function<bool()> hasInternalBattery)
    : window_(window), hasInternalBattery_(std::move(hasInternalBattery)), state_(openSettingsRoot(section)) {
    // The handler captures this object, so the connection must not outlive it. A plain sigc
    // connection does not disconnect when it is destroyed, hence the explicit call in the
    // destructor.
    profileSwitch_ = window_.selectedProfileID.changed().connect(
        [this] { change([](SettingsRootState& state) { settingsProfileSwitched(state); }); });
}

SettingsRoot::~SettingsRoot() { profileSwitch_.disconnect(); }

// The state operations below pass through here, which keeps the heading reset and the signal in
// one place. An edit that leaves the state equal emits nothing, so a listener that writes back the
// value it was just shown starts no loop.
void SettingsRoot::change(const std::function<void(SettingsRootState&)>& edit) {
    const SettingsRootState before = state_;
    edit(state_);
    // A new section or a new search starts at its top, with its heading in view.
    if (state_.section != before.section || state_.query != before.query) state_.headingPassed = false;
    // Listeners receive a local copy of the old state, which stays intact even if one of them
    // changes the state again during the signal.
    if (state_ != before) changed_.emit(before);
}

void SettingsRoot::selectSection(const std::string& section) {
    change([&](SettingsRootState& state) { selectSettingsSection(state, section); });
}

bool SettingsRoot::moveSection(int offset) {
    bool moved = false;
    change([&](SettingsRootState& state) { moved = moveSettingsSection(state, offset); });
    return moved;
}

void SettingsRoot::openResult(const SettingsSearchResult& result) {
    change([&](SettingsRootState& state) { openSettingsResult(state, result); });
}

// With no results it returns false and leaves the query and the focus alone. Otherwise the first
// match is opened, which also clears the query.
bool SettingsRoot::submitSearch() {
    const auto results = searchResults();
    if (results.empty()) return false;
    openResult(results.front());
    return true;
}

void SettingsRoot::handleKeyboardCommand(const SettingsShortcut& shortcut) {
    change([&](SettingsRootState& state) { handleSettingsShortcut(state, shortcut); });
}

void SettingsRoot::setQuery(std::string query) {
    // The edit runs exactly once per change, so the text can be moved out of the parameter.
    change([&](SettingsRootState& state) { setSettingsQuery(state, std::move(query)); });
}

void SettingsRoot::setHeadingPassed(bool passed) {
    change([&](SettingsRootState& state) { state.headingPassed = passed; });
}

void SettingsRoot::setWebsiteSearch(std::string text) {
    change([&](SettingsRootState& state) { state.websiteSearch = std::move(text); });
}

void SettingsRoot::focusWebsiteSearch() {
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    change([](SettingsRootState& state) { mirl::focusWebsiteSearch(state); });
}

void SettingsRoot::setExtensionExpanded(const Uuid& recordID, bool expanded) {
    change([&](SettingsRootState& state) {
        if (expanded)
            state.expandedExtensions.insert(recordID);
        else
            state.expandedExtensions.erase(recordID);
    });
}

void SettingsRoot::setWebsiteExpanded(const std::string& siteKey, bool expanded) {
    change([&](SettingsRootState& state) {
        if (expanded)
            state.expandedWebsites.insert(siteKey);
        else
            state.expandedWebsites.erase(siteKey);
    });
}

// The three flags change in one edit, so listeners get one signal and never see a half-moved
// focus.
void SettingsRoot::setFocus(bool search, bool sidebar, bool websiteSearch) {
    change([&](SettingsRootState& state) {
        state.searchFocused = search;
        state.sidebarFocused = sidebar;
        state.websiteSearchFocused = websiteSearch;
    });
}

// A profile without site records gives an empty list.
std::vector<std::string> SettingsRoot::savedWebsiteKeys() const {
    std::vector<std::string> keys;
    const auto& profile = window_.selectedProfileRecord();
    if (profile.siteSettings)
        for (const auto& entry : *profile.siteSettings) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Reads the profile, the app links and the battery anew at each call, so results follow a profile
// switch without any cache to reset.
std::vector<SettingsSearchResult> SettingsRoot::searchResults() const {
    std::vector<std::string> appNames;
    for (const auto& entry : externalAppLinkPreferences(window_)) appNames.push_back(entry.second.name);
    // The callback is tested before it is called: an empty one counts as no battery, where calling
    // it would throw.
    return matchSettings(state_.query, savedWebsiteKeys(), hasInternalBattery_ && hasInternalBattery_(),
                         appNames);
}

}  // namespace mirl
