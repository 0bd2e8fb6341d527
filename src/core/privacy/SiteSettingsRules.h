#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SiteSettings.h"
#include "core/model/UserAgentMode.h"
#include "core/web/PageMedia.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

struct Profile;
class Url;

// The record a site without overrides shows, and the base of its first write: the documented
// defaults, with the browser identity the application prefers (desktop when it has no choice).
SiteSettings defaultSiteSettings(std::optional<UserAgentMode> preferredMode);

// The panel's title: the site key without its "https://" or "http://" (any letter case), the
// rest as it is; "no website selected" without a key.
std::string siteSettingsTitle(const std::optional<std::string>& origin);

// How the panel describes the connection of the address it opened for.
struct SiteConnectionLabel {
    std::string text;
    // The lock glyph; the insecure glyph otherwise.
    bool locked = false;
    bool operator==(const SiteConnectionLabel&) const = default;
};
// Only an https address is encrypted, and only a current panel over a tab whose content is all
// secure says so without reservation.
SiteConnectionLabel siteConnectionLabel(const std::optional<Url>& address, bool current, bool tabSecure);

// The profile line under the title.
std::string siteProfileLine(const Profile* profile);

// The cookies of `cookies` that belong to the host: stored for the host itself or for one of
// its parent domains, letter case aside.
std::size_t siteCookieCount(const std::vector<WebsiteCookie>& cookies, std::string_view host);
// "…" until counted, then the number and " saved".
std::string siteCookieCountText(std::optional<std::size_t> count);

// The confirmations of the panel: clearing the site's data, and resetting its overrides.
std::string siteClearDataMessage(std::string_view registrableDomain, const Profile* profile);
std::string siteResetMessage(const Profile* profile);

// The stored zoom factor as a whole percentage, halves away from zero.
long zoomPercent(double factor);

// The "block ads and trackers" row: on while the profile blocks and has no exception for the
// host (compared as written); usable only while the profile blocks at all.
struct BlockerExceptionRow {
    bool on = false;
    bool enabled = false;
    bool operator==(const BlockerExceptionRow&) const = default;
};
BlockerExceptionRow blockerExceptionRow(const Profile* profile, const std::optional<std::string>& host);

// The choices of the permission pickers, in menu order; each value is its own text.
const std::vector<std::string>& sitePermissionChoices();

// What a row shows for a field that has no stored value.
struct ShownSiteSettings {
    bool savePasswords = true;
    bool downloads = true;
    bool automaticPopups = false;
    std::string location;
    std::string notifications;
    std::string pointerLock;
};
ShownSiteSettings shownSiteSettings(const SiteSettings& settings);

// The row of a device the page holds: "camera is active" with "mute", or "… is muted" with
// "unmute", and the state the button asks for. None while the page holds nothing.
struct CaptureRow {
    std::string text;
    std::string button;
    PageMedia::CaptureState next = PageMedia::CaptureState::none;
    bool operator==(const CaptureRow&) const = default;
};
std::optional<CaptureRow> captureRow(PageMedia::CaptureDevice device, PageMedia::CaptureState state);

}  // namespace mirl
