#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/settings/SettingsNavigation.h"
#include "core/settings/SettingsSearchResult.h"

namespace mirl {

class WindowContext;
struct BrowserPreferences;

// What the settings window's panes share: the section shown, the search, where the keyboard
// focus belongs, and the websites pane's filter and open rows. Nothing of it is saved.
struct SettingsRootState {
    std::string section = "general";
    std::string query;
    // The pane's heading has scrolled under the titlebar.
    bool headingPassed = false;
    // The row a chosen result scrolls to, by its anchor.
    std::optional<std::string> selectedSetting;
    bool searchFocused = false;
    bool sidebarFocused = false;
    bool websiteSearchFocused = false;
    std::string websiteSearch;
    std::set<std::string> expandedWebsites;
    // The extensions pane's open rows, by record id; kept across profiles and sections.
    std::set<Uuid> expandedExtensions;

    bool operator==(const SettingsRootState&) const = default;
};

// The state of settings opened at a section: an unknown key opens "general"; the search field
// has the focus.
SettingsRootState openSettingsRoot(std::string_view section);
// A search shows while the query holds more than white space.
bool isSettingsSearchActive(const SettingsRootState& state);
void selectSettingsSection(SettingsRootState& state, const std::string& section);
// The section one step up or down, as the section list's arrow keys move; false at either end.
bool moveSettingsSection(SettingsRootState& state, int offset);
void openSettingsResult(SettingsRootState& state, const SettingsSearchResult& result);
void handleSettingsShortcut(SettingsRootState& state, const SettingsShortcut& shortcut);
void setSettingsQuery(SettingsRootState& state, std::string query);
void focusWebsiteSearch(SettingsRootState& state);
// The window switched profile: the websites pane's filter and open rows were of the other one.
void settingsProfileSwitched(SettingsRootState& state);

// The heading above the pane or the results.
std::string settingsHeadingTitle(const SettingsRootState& state);
std::string settingsHeadingSubtitle(const SettingsRootState& state);
bool settingsHeadingShowsAllProfiles(const SettingsRootState& state);
// The heading has passed under the titlebar once its bottom edge lies strictly above the top of
// the visible part of the page (both in the page's coordinates).
bool settingsHeadingPassed(double headingBottom, double visibleTop);
// Where the page scrolls to show a chosen row (all in the page's coordinates): its middle in the
// middle of the visible part, or, for a row taller than that part (an open website row), its top
// at the top; always within the scrollable range.
double settingsScrollOffset(double rowTop, double rowHeight, double pageSize, double lower, double upper);

// A preference edit: a changed copy of the whole record goes back to the application, then one
// save is scheduled. The field is written even when it already held the value, so an unset
// field becomes a definite one.
void writePreference(WindowContext& window, const std::function<void(BrowserPreferences&)>& change);
// "sidebar-only titlebar": switching it off also turns the page margins off; one save for both.
void setSidebarOnlyChrome(WindowContext& window, bool on);

// The settings root of one browser window: its state, changed through these operations, and
// the search over the window's current profile.
class SettingsRoot {
public:
    // `hasInternalBattery` is asked at each search; the power saver is found only with one.
    SettingsRoot(WindowContext& window, std::string_view section,
                 std::function<bool()> hasInternalBattery);
    ~SettingsRoot();
    SettingsRoot(const SettingsRoot&) = delete;
    SettingsRoot& operator=(const SettingsRoot&) = delete;

    WindowContext& window() { return window_; }
    const SettingsRootState& state() const { return state_; }
    // After every change of the state, with the state before it.
    sigc::signal<void(const SettingsRootState&)>& changed() { return changed_; }

    void selectSection(const std::string& section);
    bool moveSection(int offset);
    void openResult(const SettingsSearchResult& result);
    // Return in the search field: the first result, when there is one.
    bool submitSearch();
    void handleKeyboardCommand(const SettingsShortcut& shortcut);
    void setQuery(std::string query);
    void setHeadingPassed(bool passed);
    void setWebsiteSearch(std::string text);
    void focusWebsiteSearch();
    void setWebsiteExpanded(const std::string& siteKey, bool expanded);
    void setExtensionExpanded(const Uuid& recordID, bool expanded);
    // The focus left a field by the user's own move.
    void setFocus(bool search, bool sidebar, bool websiteSearch);

    // The current profile's saved site keys, in plain order.
    std::vector<std::string> savedWebsiteKeys() const;
    std::vector<SettingsSearchResult> searchResults() const;

private:
    void change(const std::function<void(SettingsRootState&)>& edit);

    WindowContext& window_;
    std::function<bool()> hasInternalBattery_;
    SettingsRootState state_;
    sigc::signal<void(const SettingsRootState&)> changed_;
    sigc::connection profileSwitch_;
};

}  // namespace mirl
