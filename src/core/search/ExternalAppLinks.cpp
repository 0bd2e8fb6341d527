/*
 * Decides what happens when a page asks to open a link in another application.
 * ExternalAppLinks::decide() filters the request, looks up the application, gets the policy from
 * the window and then stops, opens the link or presents a question whose answer arrives later. The
 * free functions hold the rules behind that: lookup and merging of choices, policy priority, keys
 * and alert wording. Between requests, pending_ admits one question at a time and
 * lastAutomaticRequest_ holds back repeats. Callbacks may outlive the object, so they check its
 * lifetime before using it.
 */
#include "core/search/ExternalAppLinks.h"

#include <array>

#include "core/base/Text.h"
#include "core/base/SiteOriginKey.h"

namespace mirl {

namespace {

std::optional<ExternalAppLinkPreference> find(const std::optional<ExternalAppLinkPreferences>& map,
                                              const std::string& key) {
    if (!map) return std::nullopt;
    auto found = map->find(key);
    if (found == map->end()) return std::nullopt;
    return found->second;
}

// The scheme of a link, lower-cased; empty when the text has none.
std::string linkScheme(std::string_view link) {
    // "Tel:123" gives "tel"; "1ab:x" starts with a digit and "docs/a:b" has a slash before the
    // colon, so both count as having no scheme.
    auto colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = link[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
    }
    return asciiLowercased(link.substr(0, colon));
}

}  // namespace

std::optional<ExternalAppLinkPreference> externalAppLinkPreference(const std::string& appKey, const Profile& profile,
                                                                   const BrowserPreferences& preferences) {
    if (profile.privateMode) {
        if (auto own = find(profile.externalAppLinks, appKey)) return own;
        return find(preferences.externalAppLinks, appKey);
    }
    if (auto shared = find(preferences.externalAppLinks, appKey)) return shared;
    return find(profile.externalAppLinks, appKey);
}

ExternalAppLinkPreferences externalAppLinkPreferences(const Profile& profile, const BrowserPreferences& preferences) {
    const auto& shared = preferences.externalAppLinks;
    const auto& own = profile.externalAppLinks;
    // Starts from the map with lower priority and lets the other overwrite equal keys. The
    // precedence must stay that of externalAppLinkPreference(), or the list would show other
    // choices than the lookup returns.
    ExternalAppLinkPreferences out = (profile.privateMode ? shared : own).value_or(ExternalAppLinkPreferences{});
    for (const auto& [key, value] : (profile.privateMode ? own : shared).value_or(ExternalAppLinkPreferences{}))
        out[key] = value;
    return out;
}

ExternalAppLinkPolicy effectiveExternalAppLinkPolicy(const std::optional<std::string>& appKey,
                                                     const std::optional<std::string>& siteKey, const Profile& profile,
                                                     const BrowserPreferences& preferences) {
    std::optional<ExternalAppLinkPolicy> site;
    if (siteKey && profile.siteSettings)
        if (auto found = profile.siteSettings->find(*siteKey); found != profile.siteSettings->end())
            site = found->second.externalAppLinks;
    std::optional<ExternalAppLinkPolicy> app;
    if (appKey) {
        auto shared = find(preferences.externalAppLinks, *appKey);
        // Returning here keeps an app-wide block above everything else, including a private
        // profile's own allow.
        if (shared && shared->policy == ExternalAppLinkPolicy::block) return ExternalAppLinkPolicy::block;
        // The lookup would return a private profile's own choice first, so an app-wide ask is
        // taken before it; otherwise a private allow would skip the question.
        if (profile.privateMode && shared && shared->policy == ExternalAppLinkPolicy::ask)
            app = ExternalAppLinkPolicy::ask;
        else if (auto chosen = externalAppLinkPreference(*appKey, profile, preferences))
            app = chosen->policy;
    }
    // An unset choice is one that inherits, which matches none of the policies below.
    const auto siteChoice = site.value_or(ExternalAppLinkPolicy::inherit);
    const auto appChoice = app.value_or(ExternalAppLinkPolicy::inherit);
    // The strictest choice wins: site allow with app ask gives ask, while site allow with an app
    // that inherits gives allow.
    for (auto policy : {ExternalAppLinkPolicy::block, ExternalAppLinkPolicy::ask, ExternalAppLinkPolicy::allow})
        if (siteChoice == policy || appChoice == policy) return policy;
    return ExternalAppLinkPolicy::ask;
}

void setExternalAppLinkPreference(const ExternalAppLinkPreference& preference, const std::string& appKey,
                                  Profile& profile, BrowserPreferences& preferences) {
    auto& map = profile.privateMode ? profile.externalAppLinks : preferences.externalAppLinks;
    if (!map) map.emplace();
    (*map)[appKey] = preference;
}

// The prefixes keep ids and paths in separate key ranges, so an id spelled like some path cannot
// share its entry.
std::string externalAppKey(const ExternalApplication& application) {
    if (!application.id.empty()) return "bundle:" + application.id;
    return "path:" + application.path;
}

ExternalAppLinkAlert externalAppLinkAlert(const std::optional<std::string>& applicationName,
                                          const std::optional<std::string>& siteKey, const std::string& scheme,
                                          bool privateProfile) {
    ExternalAppLinkAlert alert;
    if (!applicationName) {
        alert.message = "no app can open this link";
        alert.informativeText = "install an app that handles " + asciiLowercased(scheme) + " links, then try again.";
        alert.buttons = {"ok"};
        return alert;
    }
    std::string site = siteKey.value_or("this page");
    if (siteKey)
        for (std::string_view prefix : {"https://", "http://"})
            if (startsWithIgnoringAsciiCase(site, prefix)) {
                site.erase(0, prefix.size());
                break;
            }
    alert.message = site + " wants to open " + *applicationName;
    alert.informativeText =
        privateProfile ? "remember this app for this private session. app-wide blocks and ask settings still apply."
                       : "remember this app across profiles on this computer. website settings can still require "
                         "permission or block opening.";
    alert.suppressionTitle = "always open " + *applicationName;
    alert.buttons = {"open " + *applicationName, "cancel"};
    return alert;
}

std::string externalAppOpenFailure(const std::string& applicationName) {
    return "couldn’t open " + applicationName + ". open the app, then try the link again.";
}

// Compares exactly, so the scheme must already be lower-case, as linkScheme() returns it.
bool isBrowserOwnScheme(const std::string& scheme) {
    static const std::array<std::string_view, 8> own = {"http", "https", "about", "blob",
                                                        "data", "javascript", "file", "webkit-extension"};
    for (auto s : own)
        if (scheme == s) return true;
    return false;
}

void ExternalAppLinks::decide(const ExternalLinkRequest& request) {
    const std::string scheme = linkScheme(request.link);
    if (scheme.empty() || isBrowserOwnScheme(scheme)) return;
    // A request that comes while a question is open is dropped, not queued.
    if (pending_) return;
    const ExternalLinkTabFacts facts = window_.facts();
    if (facts.disposed || !facts.hasWindow || !facts.windowShowsTabProfile || !facts.shown || !facts.windowVisible)
        return;
    // A frame of another site may open an application only when the user clicked in it.
    if (!request.userInitiated && request.mainFrame != true) {
        // Both origins must be known and equal; a source or page without a key ends the request.
        auto sourceKey = siteOriginKey(request.source);
        auto pageKey = siteOriginKey(facts.pageAddress);
        if (!sourceKey || !pageKey || *sourceKey != *pageKey) return;
    }
    // An automatic request passes once in a row for the same navigation and scheme, so a page
    // repeating it does not raise the same question again and again.
    if (!request.userInitiated && lastAutomaticRequest_ == AutomaticRequest{facts.navigationID, scheme}) return;
    // Recorded for clicks too, and before the application lookup, so a scripted request that
    // follows a click with the same scheme on the same navigation is also held back.
    lastAutomaticRequest_ = AutomaticRequest{facts.navigationID, scheme};

    auto application = applications_.applicationFor(request.link);
    if (application && application->id == browserApplicationID) return;
    // A source that yields no key leaves the site unset; the page's address stands in just when
    // there is no source at all.
    std::optional<std::string> siteKey =
        request.source ? siteOriginKey(request.source) : siteOriginKey(facts.pageAddress);
    std::optional<std::string> appKey;
    if (application) appKey = externalAppKey(*application);
    const auto decision = window_.effectivePolicy(appKey, siteKey);
    // A first-seen application is noted as inherit, which matches no policy and so leaves later
    // decisions as they were. This happens even when the decision is to block.
    if (application && !window_.preference(*appKey))
        window_.setPreference({application->name, application->path, ExternalAppLinkPolicy::inherit}, *appKey);

    if (decision == ExternalAppLinkPolicy::block) return;
    auto alive = lifetime_.weak();
    auto reportFailure = [this, alive, application](std::optional<std::string> error) {
        if (error && Lifetime<ExternalAppLinks>::get(alive))
            window_.setError(externalAppOpenFailure(application->name));
    };
    // Allow without an application, possible through the site's choice, goes on to the notice that
    // nothing can open the link.
    if (decision == ExternalAppLinkPolicy::allow && application) {
        applications_.open(request.link, *application, reportFailure);
        return;
    }
    auto alert = externalAppLinkAlert(application ? std::optional(application->name) : std::nullopt, siteKey, scheme,
                                      facts.privateProfile);
    // Set before presenting: an answer given during presentAlert() clears it, and setting it
    // afterwards would leave it true and drop later requests.
    pending_ = true;
    const Uuid navigation = facts.navigationID;
    // Asks the window afresh, since the tab may have moved to another page, been hidden or come
    // under a block while the question waited.
    auto stillCurrent = [this, alive, navigation, appKey, siteKey] {
        if (!Lifetime<ExternalAppLinks>::get(alive)) return false;
        auto now = window_.facts();
        return !now.disposed && now.hasWindow && now.windowShowsTabProfile && now.shown &&
               now.navigationID == navigation && window_.effectivePolicy(appKey, siteKey) != ExternalAppLinkPolicy::block;
    };
    window_.presentAlert(alert, stillCurrent,
                         [this, alive, stillCurrent, application, appKey, link = request.link, reportFailure](
                             bool open, bool remember) {
                             // The object may be gone by now. After this check pending_ is cleared
                             // ahead of the others, so that a refusal or a stale page also frees
                             // the tab for new requests.
                             if (!Lifetime<ExternalAppLinks>::get(alive)) return;
                             pending_ = false;
                             if (!open || !application || !stillCurrent()) return;
                             if (remember)
                                 window_.setPreference(
                                     {application->name, application->path, ExternalAppLinkPolicy::allow}, *appKey);
                             applications_.open(link, *application, reportFailure);
                         });
}

}  // namespace mirl
