/*
 * Computes what the site settings panel shows from plain values: texts, row states, defaults and
 * counts. The functions keep no changing state and alter none of their arguments, so they can be
 * called in any order. Missing profiles, hosts and stored values are accepted, and each gets a
 * fallback text or state.
 */
#include "core/privacy/SiteSettingsRules.h"

#include <algorithm>
#include <cmath>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/model/Profile.h"
#include "core/privacy/BrowsingDataClearing.h"

namespace mirl {

SiteSettings defaultSiteSettings(std::optional<UserAgentMode> preferredMode) {
    SiteSettings settings;
    settings.userAgent = preferredMode.value_or(UserAgentMode::desktop);
    return settings;
}

std::string siteSettingsTitle(const std::optional<std::string>& origin) {
    if (!origin) return "no website selected";
    const std::string lowered = asciiLowercased(*origin);
    for (std::string_view prefix : {"https://", "http://"})
        if (lowered.starts_with(prefix)) return origin->substr(prefix.size());
    return *origin;
}

SiteConnectionLabel siteConnectionLabel(const std::optional<Url>& address, bool current, bool tabSecure) {
    if (!address || address->scheme() != "https") return {"connection is not encrypted", false};
    if (current && tabSecure) return {"encrypted connection", true};
    // Reached for an https address when the panel is no longer current or the tab is not fully
    // secure; the lock stays, only the wording changes.
    return {"some content is not secure", true};
}

std::string siteProfileLine(const Profile* profile) { return profile ? profile->name : "profile closed"; }

std::size_t siteCookieCount(const std::vector<WebsiteCookie>& cookies, std::string_view host) {
    // Lowered once here rather than for each cookie; the cookie's domain is passed on as stored.
    const std::string lowered = asciiLowercased(host);
    return static_cast<std::size_t>(
        std::count_if(cookies.begin(), cookies.end(),
                      [&](const WebsiteCookie& c) { return domainCoversHost(c.domain, lowered); }));
}

std::string siteCookieCountText(std::optional<std::size_t> count) {
    // An empty optional means not counted yet, which differs from a count of zero: that shows "0
    // saved".
    return count ? std::to_string(*count) + " saved" : "…";
}

std::string siteClearDataMessage(std::string_view registrableDomain, const Profile* profile) {
    return "this can sign you out of " + std::string(registrableDomain) + " and its subdomains in " +
           (profile ? profile->name : "this profile") + ".";
}

std::string siteResetMessage(const Profile* profile) {
    return "This restores default permissions and page preferences for this website in " +
           (profile ? profile->name : std::string("this profile")) + ".";
}

long zoomPercent(double factor) {
    // lround has no defined result for NaN or infinity, so these show as 100. A finite 1.125
    // becomes 112.5 and rounds to 113.
    if (!std::isfinite(factor)) return 100;
    return std::lround(factor * 100);
}

BlockerExceptionRow blockerExceptionRow(const Profile* profile, const std::optional<std::string>& host) {
    if (!profile || !profile->blockerEnabled) return {false, false};
    const auto& allowed = profile->allowedSites;
    // Without a host no exception can match, so the row is on for a blocking profile.
    const bool excepted = host && std::find(allowed.begin(), allowed.end(), *host) != allowed.end();
    return {!excepted, true};
}

const std::vector<std::string>& sitePermissionChoices() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> choices{"ask", "allow", "deny"};
    return choices;
}

ShownSiteSettings shownSiteSettings(const SiteSettings& settings) {
    ShownSiteSettings shown;
    // value_or replaces only a missing value; a stored false stays false and is not mistaken for
    // the default.
    shown.savePasswords = settings.savePasswords.value_or(true);
    shown.downloads = settings.downloads.value_or(true);
    shown.automaticPopups = settings.automaticPopups.value_or(false);
    shown.location = settings.location.value_or("deny");
    shown.notifications = settings.notifications.value_or("ask");
    shown.pointerLock = settings.pointerLock.value_or("allow");
    return shown;
}

std::optional<CaptureRow> captureRow(PageMedia::CaptureDevice device, PageMedia::CaptureState state) {
    using State = PageMedia::CaptureState;
    if (state == State::none) return std::nullopt;
    const std::string name = device == PageMedia::CaptureDevice::camera ? "camera" : "microphone";
    // The third value is the state to request, the opposite of the present one: an active camera
    // gives "mute" and State::muted.
    if (state == State::active) return CaptureRow{name + " is active", "mute", State::muted};
    return CaptureRow{name + " is muted", "unmute", State::active};
}

}  // namespace mirl
