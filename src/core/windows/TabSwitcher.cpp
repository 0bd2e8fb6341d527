/*
 * Walks the window's tabs over a frozen list: the first step copies the live tabs' ids, later
 * steps drop ids that have gone and move the highlight, and finish or closeSelected act on the
 * highlighted id. Key events enter through handle. A walk is active from its first step, while
 * visible turns true later, from the delayed reveal task. The ids belong to the profile they were
 * taken from, so a change of the selected profile voids the walk. The free functions work out the
 * overlay's layout, labels, colours and motion.
 */
#include "core/windows/TabSwitcher.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/addresses/AddressRules.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

TabSwitcher::TabSwitcher(WindowContext& window, const TabStrip& tabStrip, Hooks hooks, MainQueue& queue)
    : window_(window), tabStrip_(tabStrip), hooks_(std::move(hooks)), queue_(queue) {}

TabSwitcher::~TabSwitcher() { cancelReveal(); }

void TabSwitcher::cancelReveal() {
    if (reveal_) queue_.cancel(*reveal_);
    reveal_.reset();
}

bool TabSwitcher::handle(const SwitcherKey& event, bool composing) {
    // Letting go of Control comes as a modifiers event without Control or as the release of either
    // Control key. If both arrive, the first ends the walk and the second finds it inactive.
    const bool controlReleased =
        (event.type == SwitcherKey::Type::modifiers && !event.control) ||
        (event.type == SwitcherKey::Type::up && (event.key == controlLeftKey || event.key == controlRightKey));
    if (event.type != SwitcherKey::Type::down) {
        if (active && controlReleased) finish(true);
        return false;
    }
    // Escape is tested before the modifiers and composing, so it cancels a walk whatever else is
    // held.
    if (event.key == escapeKey && active) {
        finish(false);
        return true;
    }
    if (!event.control || event.other || composing) return false;
    if (event.key == tabKey || event.key == leftTabKey) {
        step(event.shift || event.key == leftTabKey ? -1 : 1);
        return true;
    }
    if (event.key == wKey) {
        if (!visible.get()) return false;
        closeSelected();
        return true;
    }
    return false;
}

void TabSwitcher::step(int delta) {
    if (!window_.application.profile(window_.selectedProfileID.get())) return;
    auto live = hooks_.tabs();
    if (live.empty()) return;
    if (!active) {
        ids.clear();
        for (const auto& tab : live) ids.push_back(tab->id);
        profileID = window_.selectedProfileID.get();
        // The walk starts at the selected tab, so the first step already lands on a neighbour:
        // with A, B, C and B selected, +1 highlights C.
        auto selected = window_.selectedTab();
        selectedID = selected ? std::optional(selected->id) : std::nullopt;
        active = true;
        cancelReveal();
        // When finish comes before this delay is over, it cancels the task and the overlay does
        // not show.
        reveal_ = queue_.postAfter(revealDelay, lifetime_.guard([](TabSwitcher& self) {
            self.reveal_.reset();
            if (!self.active || self.profileID != self.window_.selectedProfileID.get()) return;
            if (auto* previews = self.window_.application.previewCache())
                if (auto selected = self.window_.selectedTab()) previews->capture(*selected);
            self.visible = true;
        }));
    }
    if (profileID != window_.selectedProfileID.get()) return finish(false);
    std::set<Uuid> current;
    for (const auto& tab : hooks_.tabs()) current.insert(tab->id);
    // Tabs closed meanwhile leave the walk; tabs opened meanwhile do not join it.
    std::erase_if(ids, [&](const Uuid& id) { return !current.count(id); });
    if (ids.empty()) return finish(false);
    const auto count = static_cast<long>(ids.size());
    long index = 0;
    // If the highlighted tab has gone, index stays 0 and the step counts from the first remaining
    // id.
    const auto anchor = selectedID.get().value_or(ids.front());
    if (auto at = std::find(ids.begin(), ids.end(), anchor); at != ids.end()) index = at - ids.begin();
    // Adding count keeps the left side of % from going negative: of 3 tabs, -1 from index 0 gives
    // (0 - 1 + 3) % 3 = 2, the last one.
    selectedID = ids[static_cast<std::size_t>((index + delta + count) % count)];
}

void TabSwitcher::finish(bool commit) {
    cancelReveal();
    // Selecting must come before the clearing below, since tabOrder reads ids and profileID. If
    // the highlighted tab has gone, nothing is selected.
    if (commit && profileID == window_.selectedProfileID.get())
        for (const auto& tab : tabOrder())
            if (tab->id == selectedID.get()) {
                hooks_.select(*tab);
                break;
            }
    if (visible.get()) visible = false;
    active = false;
    if (selectedID.get()) selectedID = std::nullopt;
    ids.clear();
    profileID.reset();
}

void TabSwitcher::closeSelected() {
    if (!visible.get()) return;
    std::shared_ptr<BrowserTab> chosen;
    for (const auto& tab : tabOrder())
        if (tab->id == selectedID.get()) chosen = tab;
    if (!chosen) return;
    auto at = std::find(ids.begin(), ids.end(), chosen->id);
    const std::size_t position = at == ids.end() ? 0 : static_cast<std::size_t>(at - ids.begin());
    if (at != ids.end()) ids.erase(at);
    // The highlight goes to the tab that takes the closed one's place, or to the new last one:
    // closing C in A, B, C has position 2, cut to 1, which is B.
    selectedID = ids.empty() ? std::nullopt : std::optional(ids[std::min(position, ids.size() - 1)]);
    // The id has already left the walk, so a tab that stays open after its page was asked is not
    // highlighted again in this walk.
    hooks_.requestClose(*chosen);
    if (ids.empty()) finish(false);
}

// An id counts while the saved workspace lists it and the profile's runtime has its tab,
// undisposed and in this window. The result is empty outside a walk or after a profile change.
std::vector<std::shared_ptr<BrowserTab>> TabSwitcher::tabOrder() const {
    if (!profileID || profileID != window_.selectedProfileID.get()) return {};
    auto runtime = window_.application.runtimes().find(*profileID);
    if (runtime == window_.application.runtimes().end()) return {};
    auto workspace = tabStrip_.workspaces.find(*profileID);
    if (workspace == tabStrip_.workspaces.end()) return {};
    std::set<Uuid> saved;
    for (const auto& tab : workspace->second.tabs) saved.insert(tab.id);
    std::vector<std::shared_ptr<BrowserTab>> out;
    for (const auto& id : ids) {
        if (!saved.count(id)) continue;
        auto tab = runtime->second->tab(id);
        if (tab && tab->windowID == window_.id && !tab->isDisposed.get()) out.push_back(tab);
    }
    return out;
}

SwitcherPanel switcherPanel(double width, double height, std::size_t count) {
    SwitcherPanel out;
    const double available = std::min(620.0, width - 32);
    // At width 300, available is 268 and fit is floor(252 / 108) = 2. From width 652 on, available
    // stays 620 and fit is 5, of which at most 4 columns are used.
    const int fit = static_cast<int>(std::floor((available - 24 + 8) / 108));
    const int n = std::max(static_cast<int>(count), 1);
    out.columns = fit > 3 ? std::min(n, 4) : fit < 1 ? 1 : std::min(n, fit);
    // Rounds up: 6 cards in 4 columns make (6 + 3) / 4 = 2 rows. No cards make 0 rows, hence the
    // max in the division below.
    out.rows = static_cast<int>((count + static_cast<std::size_t>(out.columns) - 1) / static_cast<std::size_t>(out.columns));
    out.width = std::min(out.columns * 140.0 + (out.columns - 1) * 8.0 + 24, available);
    out.thumbnailHeight = std::max(0.0, std::min(64.0, (height - 130) / std::max(out.rows, 1) - 42));
    return out;
}

std::string tabAddressLabel(const std::optional<Url>& url) {
    if (!url) return "start page";
    if (url->host() && !url->host()->empty()) {
        std::string label = *url->host();
        if (url->port()) label += ":" + std::to_string(*url->port());
        return label;
    }
    return displayAddress(url);
}

std::size_t switcherWindowStart(std::size_t count, std::optional<std::size_t> selected) {
    if (count <= TabSwitcher::shownLimit) return 0;
    const std::size_t i = selected.value_or(0);
    // Seven tabs stay before the highlight where possible, without running past the end: of 30
    // tabs, 20 starts at 13, while 28 would start at 21 and is held to 14.
    const std::size_t wanted = i > 7 ? i - 7 : 0;
    return std::min(wanted, count - TabSwitcher::shownLimit);
}

std::vector<std::shared_ptr<BrowserTab>> TabSwitcher::shownTabs(
    const std::vector<std::shared_ptr<BrowserTab>>& tabs) const {
    if (tabs.size() <= shownLimit) return tabs;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]->id == selectedID.get()) selected = i;
    const auto start = switcherWindowStart(tabs.size(), selected);
    return {tabs.begin() + static_cast<long>(start), tabs.begin() + static_cast<long>(start + shownLimit)};
}

SwitcherPresence switcherPresence(double shown, bool reduceMotion) {
    const double amount = std::clamp(shown, 0.0, 1.0);
    return {amount, reduceMotion ? 1 : 0.98 + 0.02 * amount};
}

AnimationCurve switcherPresenceCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::easeOut(0.1) : AnimationCurve::spring(0.18, 1);
}

RgbaColor switcherCardGround(const std::optional<RgbaColor>& pageColor, const RgbaColor& windowColor) {
    return pageColor ? *pageColor : windowColor;
}

PaletteColor switcherBadgeTint(std::int64_t groupColor, bool privateMode, const RgbaColor& profileTint) {
    if (privateMode) return {profileTint.red, profileTint.green, profileTint.blue, false};
    return tabGroupColor(groupColor);
}

}  // namespace mirl
