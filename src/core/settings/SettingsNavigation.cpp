/*
 * Answers questions about the settings sections from one fixed table: their order, icon, subtitle,
 * badge, tooltip and keyboard reach. The keys are copied from the table once, and the shortcut,
 * arrow-key and tooltip functions all work on that copy. A row's place in the table therefore
 * decides its sidebar position and its Ctrl digit together.
 */
#include "core/settings/SettingsNavigation.h"

#include <algorithm>

namespace mirl {

namespace {

struct SectionFacts {
    const char* key;
    MirlIcon icon;
    const char* subtitle;
    bool allProfiles;
};

// Sidebar order. "sync" and "websites" share the globe.
const SectionFacts sections[] = {
    {"general", MirlIcon::settings, "startup and browsing preferences", true},
    {"appearance", MirlIcon::sun, "color, surfaces and window controls", false},
    {"sidebar", MirlIcon::sidebar, "sidebar weather and forecasts", false},
    {"search", MirlIcon::search, "what appears when you search or surf", true},
    {"intelligence", MirlIcon::intelligence, "models, connections and page summaries", true},
    {"profiles", MirlIcon::profiles, "separate spaces, shared across your windows", false},
    {"websites", MirlIcon::globe, "website permissions and app links", false},
    {"privacy", MirlIcon::shield, "blocking, cookies and browsing data", false},
    {"passwords", MirlIcon::key, "credentials stored locally in the login keyring", false},
    {"extensions", MirlIcon::extensionPuzzle, "installation and website access", false},
    {"advanced", MirlIcon::advanced, "power, browsing time and developer tools", true},
    {"sync", MirlIcon::globe, "your profiles, pins and preferences across computers", true},
};

// Keys match exactly, case included.
const SectionFacts& factsOf(std::string_view key) {
    for (const auto& facts : sections)
        if (key == facts.key) return facts;
    // Index 10 is the "advanced" row, so a row added or removed above it must shift this number
    // too.
    return sections[10];
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<std::string>& settingsSectionOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> keys;
        for (const auto& facts : sections) keys.emplace_back(facts.key);
        return keys;
    }();
    return order;
}

bool isSettingsSection(std::string_view key) {
    const auto& order = settingsSectionOrder();
    return std::find(order.begin(), order.end(), key) != order.end();
}

std::optional<SettingsShortcut> settingsShortcut(const std::optional<std::string>& characters,
                                                 SettingsKeyModifiers modifiers) {
    // Ctrl must be the only modifier held: Ctrl+Shift+F or Ctrl+Alt+3 yields none.
    if (!modifiers.control || modifiers.shift || modifiers.alt || modifiers.super) return std::nullopt;
    if (!characters || characters->empty()) return std::nullopt;
    if (*characters == "f" || *characters == "F") return SettingsShortcut::search();
    // "7" minus "1" gives index 6, which is "websites". The lookup has no bounds check, so the
    // table must keep at least nine rows.
    if (characters->size() == 1 && (*characters)[0] >= '1' && (*characters)[0] <= '9')
        return SettingsShortcut::toSection(settingsSectionOrder()[(*characters)[0] - '1']);
    return std::nullopt;
}

std::optional<std::string> settingsSectionAdjacentTo(std::string_view key, int offset) {
    if (offset != 1 && offset != -1) return std::nullopt;
    const auto& order = settingsSectionOrder();
    const auto at = std::find(order.begin(), order.end(), key);
    if (at == order.end()) return std::nullopt;
    // The position is signed, so stepping back from "general" gives -1 and is caught below instead
    // of wrapping to a huge index.
    const auto position = (at - order.begin()) + offset;
    if (position < 0 || position >= static_cast<std::ptrdiff_t>(order.size())) return std::nullopt;
    return order[position];
}

MirlIcon settingsSectionIcon(std::string_view key) { return factsOf(key).icon; }

const char* settingsSectionSubtitle(std::string_view key) { return factsOf(key).subtitle; }

bool settingsSectionAppliesToAllProfiles(std::string_view key) {
    // Only the listed keys carry the badge; an unknown key shows the advanced pane without it.
    return isSettingsSection(key) && factsOf(key).allProfiles;
}

// "privacy" at position 7 gives "privacy (Ctrl+8)", while "extensions" at position 9 has no digit
// left and gives just its key, as does an unknown key.
std::string settingsSectionTooltip(std::string_view key) {
    const auto& order = settingsSectionOrder();
    const auto at = std::find(order.begin(), order.end(), key);
    const auto position = at - order.begin();
    if (at == order.end() || position > 8) return std::string(key);
    return std::string(key) + " (Ctrl+" + std::to_string(position + 1) + ")";
}

}  // namespace mirl
