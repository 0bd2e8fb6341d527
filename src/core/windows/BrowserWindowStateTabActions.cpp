// Small commands of a window on a tab or its site: the per-site choices, profiles made and
// stepped through from the window, favourites, zoom, copying addresses and muting.

#include <algorithm>
#include <cmath>

#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/library/BookmarkURL.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/NavigationPolicy.h"
#include "core/web/PageScripts.h"
#include "core/web/PageZoom.h"
#include "core/web/SplitLayout.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowTabLookup.h"

namespace mirl {

using namespace windowtabs;

namespace {

// createProfile compares with this number but spells out 8 in its message, so both must change
// together.
constexpr std::size_t profileLimit = 8;
constexpr std::size_t profileNameLimit = 40;
constexpr std::size_t profileEmojiLimit = 4;
constexpr double minimumZoom = 0.5;
constexpr double maximumZoom = 3.0;

std::string zoomText(double factor) {
    // Rounding matters because the cast alone cuts off the fraction: a product just below 110
    // would read 109%.
    return "zoom \u00b7 " + std::to_string(static_cast<long long>(std::round(factor * 100))) + "%";
}

}  // namespace

// ---- site choices ----

void BrowserWindowState::toggleSiteBlockerAllowance() {
    auto tab = selectedTab();
    if (!tab || !tab->url.get() || !tab->url.get()->host()) return;
    const std::string host = *tab->url.get()->host();
    updateProfile(selectedProfileID.get(), [&](Profile& p) {
        if (std::find(p.allowedSites.begin(), p.allowedSites.end(), host) == p.allowedSites.end())
            p.allowedSites.push_back(host);
        else
            std::erase(p.allowedSites, host);
    });
    scheduleSave();
    reloadContentRules();
    tab->reload();
}

// ---- profiles ----

void BrowserWindowState::createProfile(const std::string& name, const std::string& emoji, bool privateMode) {
    const std::size_t count = application.profiles->size();
    if (count >= profileLimit) {
        error = std::string("mirl supports up to 8 profiles");
        return;
    }
    Profile made;
    // A name of nothing but whitespace becomes "untitled"; other names are cut to 40 characters.
    made.name = trimmedWhitespaceAndNewlines(name).empty() ? std::string("untitled")
                                                            : prefixCharacters(name, profileNameLimit);
    made.emoji = prefixCharacters(emoji, profileEmojiLimit);
    // Tints cycle through 0 to 3 by the number of existing profiles: the fifth profile is made
    // when four exist and gets 0 again.
    made.tint = static_cast<std::int64_t>(application.profiles.get().size() % 4);
    made.privateMode = privateMode;
    // The id is copied out first because the profile is moved into the list before selectProfile
    // needs it.
    const Uuid id = made.id;
    application.profiles.modify([&](auto& all) { all.push_back(std::move(made)); });
    application.scheduleSave();
    selectProfile(id, false);
}

// Steps by a signed offset without wrapping round. With three profiles and the last selected, +1
// gives index 3 and is ignored, as is -1 from the first.
void BrowserWindowState::switchProfile(int offset, bool animated) {
    const auto& all = application.profiles.get();
    auto current = std::find_if(all.begin(), all.end(), [&](const Profile& p) { return p.id == selectedProfileID.get(); });
    if (current == all.end()) return;
    const auto next = (current - all.begin()) + offset;
    if (next < 0 || next >= static_cast<std::ptrdiff_t>(all.size())) return;
    selectProfile(all[static_cast<std::size_t>(next)].id, animated);
}

// ---- zoom ----

void BrowserWindowState::setZoom(double factor) {
    if (!std::isfinite(factor)) return;
    auto tab = selectedTab();
    if (!tab || tab->page.get() != BrowserPage::web || !tab->url.get()) return;
    PageZoom* view = tab->webView();
    if (!view) return;
    // Clamping comes before the comparison, so asking for 4.0 on a page already at 3.0 counts as
    // no change and posts no notice.
    factor = std::clamp(factor, minimumZoom, maximumZoom);
    const double previous = view->pageZoom();
    if (std::abs(factor - previous) <= 0.0001) return;
    view->setPageZoom(factor);
    if (auto* controller = controllerOf(application, tab->profileID)) controller->didZoomTab(*tab, previous, factor);
    // An address that yields no site key is still zoomed, but nothing is stored for it.
    if (auto key = siteOriginKey(tab->url.get())) {
        const BrowserPreferences preferences = application.preferences();
        updateProfile(selectedProfileID.get(),
                      [&](Profile& p) { siteRecord(p, *key, preferences).zoom = factor; });
        scheduleSave();
    }
    feedback.post(BrowserNotice::Kind::zoom, previous < factor ? "zoomIn" : "zoomOut", zoomText(factor));
}

void BrowserWindowState::resetZoom() {
    auto tab = selectedTab();
    if (!tab || tab->page.get() != BrowserPage::web || !tab->url.get()) return;
    PageZoom* view = tab->webView();
    if (!view) return;
    // Read before setZoom: afterwards the page would already be at 1.0 and the check below would
    // post a second notice.
    const double previous = view->pageZoom();
    setZoom(1.0);
    // Already at 100 %: the zoom posted nothing, yet the command still answers.
    if (std::abs(previous - 1.0) <= 0.0001) feedback.post(BrowserNotice::Kind::zoom, "zoomOut", zoomText(1.0));
}

// ---- addresses ----

void BrowserWindowState::copyAddress() {
    if (auto tab = selectedTab()) copyLink(*tab);
}

void BrowserWindowState::copyLink(const BrowserTab& tab) {
    if (!tab.url.get()) return;
    if (application.copyText) application.copyText(tab.url.get()->absoluteString());
    feedback.post(BrowserNotice::Kind::copied, "check", "address copied");
}

// ---- media ----

void BrowserWindowState::toggleMute(BrowserTab& tab) {
    if (owner(tab) != this || tab.isDisposed.get()) return;
    const auto sources = tab.mediaSources.media.get();
    if (sources.empty()) return;
    const bool mute = std::any_of(sources.begin(), sources.end(), [](const MediaSource& s) { return !s.muted; });
    for (const auto& source : sources)
        if (source.muted != mute) tab.controlMedia(source, "mute", 0);
    // The media of a tab in another profile is still switched, but without a notice.
    if (tab.profileID != selectedProfileID.get()) return;
    if (mute)
        feedback.post(BrowserNotice::Kind::status, "muted", "muted");
    else
        feedback.post(BrowserNotice::Kind::status, "volume", "unmuted");
}

}  // namespace mirl
