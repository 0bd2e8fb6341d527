/*
 * Reads and changes the user agent stored for the selected tab's site, keyed by the origin of the
 * tab's URL. A choice goes through one path: setMode checks it, writes it to the profile,
 * schedules a save, then updates and reloads the tab. The custom prompt is asynchronous and ends
 * in the same setMode, but only after checking that the window still shows what the question was
 * about.
 */
#include "core/windows/WindowUserAgents.h"

#include <memory>

#include "core/base/SiteOriginKey.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageSheetPresenter.h"
#include "core/web/UserAgents.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

constexpr const char* invalidCustomUserAgent =
    "use 1–1024 characters without line breaks or control characters";

// Trims only the two ends: "\tFoo 1.0 " becomes "Foo 1.0", with the inner space kept. Text of
// nothing but blanks becomes the empty string.
std::string trimSpacesAndTabs(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Stores a site's agent in the profile; a site without settings starts from the defaults.
void setSiteUserAgent(Profile& profile, UserAgentMode mode, const std::optional<std::string>& custom,
                      const std::string& siteKey) {
    // The settings map is itself optional and is created on the first write, so readers must test
    // it before they look up a site.
    if (!profile.siteSettings) profile.siteSettings.emplace();
    SiteSettings& settings = (*profile.siteSettings)[siteKey];
    settings.userAgent = mode;
    // Overwrites even with nullopt: choosing a preset without passing a text drops the custom text
    // stored earlier.
    settings.customUserAgent = custom;
}

}  // namespace

// Falls back to the app's preference at each missing step: no tab, no origin key for the URL, no
// profile, no settings map or no entry for the site. An entry's mode wins even when it was created
// for some other setting.
UserAgentMode WindowUserAgents::selectedSiteMode() const {
    auto fallback = window_.application.preferences().userAgentMode.value_or(UserAgentMode::automatic);
    auto tab = window_.selectedTab();
    if (!tab) return fallback;
    auto key = siteOriginKey(tab->url.get());
    if (!key) return fallback;
    const auto* stored = window_.application.profile(window_.selectedProfileID.get());
    if (!stored || !stored->siteSettings) return fallback;
    auto it = stored->siteSettings->find(*key);
    return it != stored->siteSettings->end() ? it->second.userAgent : fallback;
}

void WindowUserAgents::setMode(UserAgentMode mode, const std::optional<std::string>& custom) {
    if (window_.application.onboardingVisible.get()) return;
    auto tab = window_.selectedTab();
    if (!tab || !tab->url.get()) return;
    auto url = *tab->url.get();
    auto key = siteOriginKey(url);
    if (!key) return;
    if (mode == UserAgentMode::custom && !WebKitAdapter::isValidCustomUserAgent(custom)) return;
    // The profile is written before the tab applies its site settings, and the reload comes last
    // so that the page is fetched again after both.
    window_.updateProfile(window_.selectedProfileID.get(),
                          [&](Profile& profile) { setSiteUserAgent(profile, mode, custom, *key); });
    window_.scheduleSave();
    tab->applySiteSettings(url);
    tab->reload();
}

void WindowUserAgents::promptForCustom() {
    auto tab = window_.selectedTab();
    PageSheetPresenter* presenter = window_.application.pageSheets;
    if (!tab || !tab->url.get() || !presenter) return;
    auto url = *tab->url.get();
    auto key = siteOriginKey(url);
    if (!key) return;

    std::string initial;
    if (const auto* stored = window_.application.profile(window_.selectedProfileID.get());
        stored && stored->siteSettings)
        if (auto it = stored->siteSettings->find(*key);
            it != stored->siteSettings->end() && it->second.customUserAgent)
            initial = *it->second.customUserAgent;
    // Without a stored text the field starts with the agent the tab's existing web view carries,
    // if there is one.
    if (initial.empty())
        if (const auto& page = tab->existingWebView()) initial = page->customUserAgent().value_or("");

    SiteJavaScriptDialog dialog;
    dialog.kind = SiteJavaScriptDialog::Kind::prompt;
    dialog.title = "custom user agent";
    dialog.message = "applies to this website until you choose another user agent.";
    dialog.firstButton = "apply";
    dialog.secondButton = "cancel";
    dialog.secondButtonIsEscape = true;
    dialog.defaultText = initial;
    dialog.fieldPlaceholder = "user agent";
    dialog.fieldAccessibilityLabel = "user agent";
    dialog.windowTitle = "custom user agent";
    dialog.privateStyle = window_.selectedProfileRecord().privateMode;

    // What the sheet answers for: this window, profile, tab and page when it was asked.
    auto window = window_.weakHandle();
    // Held weakly, so an open sheet does not keep a closed tab alive.
    std::weak_ptr<BrowserTab> asked = tab->weakHandle();
    Uuid profileID = window_.selectedProfileID.get();
    // The sheet counts while this window still shows that page of that tab in that profile.
    auto current = [this, window, asked, profileID, url] {
        // The window's handle is tested first because this object is part of the window: once the
        // window is gone, reading window_ through the captured pointer would be invalid.
        if (!Lifetime<BrowserWindowState>::get(window) || window_.selectedProfileID.get() != profileID)
            return false;
        auto tab = asked.lock();
        return tab && window_.selectedTab() == tab && tab->url.get() == url;
    };
    auto answer = [this, current](const SheetAnswer& answer) {
        // setMode looks up the selected tab again, so this check is what ties the answer to the
        // site that was asked about.
        if (answer.response != sheetResponse::first || !current()) return;
        std::optional<std::string> text =
            answer.text ? std::optional(trimSpacesAndTabs(*answer.text)) : std::nullopt;
        if (!WebKitAdapter::isValidCustomUserAgent(text)) {
            window_.error = std::string(invalidCustomUserAgent);
            return;
        }
        setMode(UserAgentMode::custom, text);
    };
    tab->presentDialog(dialog, current, std::move(answer));
}

}  // namespace mirl
