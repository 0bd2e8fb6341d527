#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/model/SearchRedirect.h"
#include "core/model/SiteSettings.h"

namespace mirl {

struct BrowserPreferences;

// ---- motion ----

// A disabled setting's stroke grows across its label, and shrinks back, over 0.24 seconds.
inline AnimationCurve disabledSettingStroke() { return AnimationCurve::easeInOut(0.24); }
// The heading in the titlebar fades in and out while sliding 6 points, over 0.18 seconds.
inline AnimationCurve titlebarHeadingMotion() { return AnimationCurve::easeOut(0.18); }
inline constexpr double titlebarHeadingSlide = 6;
// The appearance previews fade in anew when the demonstrated option changes.
inline AnimationCurve appearancePreviewFade() { return AnimationCurve::easeInOut(0.18); }

// ---- the window ----

// A window's rectangle on the screen, from the top-left corner, in points.
struct SettingsWindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SettingsWindowRect&) const = default;
};
// Where the settings window of `width` by `height` opens: no taller than the work area (a short
// screen shows it whole, its pane scrolling), centred over its browser window (or the work area
// without one), then moved into the work area.
SettingsWindowRect settingsWindowFrame(const SettingsWindowRect& workArea,
                                       const std::optional<SettingsWindowRect>& owner, int width, int height);

// ---- general ----

// The minutes "sleep after" offers, in menu order.
const std::vector<std::int64_t>& tabSleepChoices();
// "5 minutes" … "30 minutes", then whole hours: "1 hour", "2 hours", "4 hours".
std::string tabSleepTitle(std::int64_t minutes);
// The cache presets: 1, 7 and 30 days, and 0 for never.
bool isDownloadCachePreset(std::int64_t days);
// "never", "1 day", "7 days", "30 days", or "custom…" for any other count.
std::string downloadCacheTitle(std::int64_t days);
// What "custom…" stores: the stored count when it is not a preset, else 14.
std::int64_t downloadCacheCustomChoice(const std::optional<std::int64_t>& stored);
// The custom-days row shows only for a stored count that no preset names.
bool downloadCacheShowsCustomDays(const std::optional<std::int64_t>& stored);
// A typed count of days, kept within 1…36500.
std::int64_t clampedCacheDays(std::int64_t days);

// ---- search ----

// The alternate-search providers the menu offers: the on-device model only when it can
// answer, and only the plain search providers while the intelligence features are switched off.
std::vector<SearchRedirect::Provider> alternateSearchProviderChoices(
    bool onDeviceModelAvailable, const std::optional<bool>& aiFeaturesEnabled);
// The stored redirect, or the defaults the pane shows and the first edit stores.
SearchRedirect effectiveAlternateSearch(const BrowserPreferences& preferences);

// ---- websites ----

// The saved site keys the websites pane lists: all in plain order, or those whose display form
// or whole key holds the filter (case and accents aside); a blank filter keeps all.
std::vector<std::string> filteredSavedWebsites(
    const std::optional<std::map<std::string, SiteSettings>>& saved, std::string_view filter);
// The collapsed row's second line: what differs from the defaults, joined with " · ".
std::string savedWebsiteSummary(const SiteSettings& settings);

// ---- extensions ----

// An extension's diagnostics split into those of this run and those an earlier run left (shown
// without their prefix).
struct ExtensionDiagnostics {
    std::vector<std::string> current;
    std::vector<std::string> previousRun;
    bool operator==(const ExtensionDiagnostics&) const = default;
};
ExtensionDiagnostics splitExtensionDiagnostics(const std::optional<std::vector<std::string>>& diagnostics);

// ---- advanced ----

// The power saver switch: what it shows, whether it can be changed, and the caption under it.
struct PowerSaverDisplay {
    bool shownOn = false;
    bool disabled = false;
    std::string caption;
    bool operator==(const PowerSaverDisplay&) const = default;
};
PowerSaverDisplay powerSaverDisplay(const BrowserPreferences& preferences, bool saverEnabled,
                                    bool batterySaverTriggered);
// "never" for an unset or 0 threshold, else "20%".
std::string powerSaverThresholdTitle(const std::optional<std::int64_t>& threshold);
// The development section's last caption: the number of personalization icons the icon font
// offers ("1234 personalization icons"), or that the font is unavailable (none).
std::string personalIconsCaption(const std::optional<std::size_t>& icons);

}  // namespace mirl
