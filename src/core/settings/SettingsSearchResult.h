#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// One setting the settings search can find: the row it jumps to (`id`, also the row's anchor
// in its pane), the pane's section, the shown title and the further words searched.
struct SettingsSearchResult {
    std::string id;
    std::string section;
    std::string title;
    std::string keywords;
    // Only for a saved website: its site key.
    std::optional<std::string> websiteOrigin;

    bool operator==(const SettingsSearchResult&) const = default;
};

// The fixed index in its starting order.
const std::vector<SettingsSearchResult>& settingsSearchIndex();

// A site key as shown: without a leading "https://" or, failing that, "http://" (tested without
// regard to case).
std::string siteKeyDisplayForm(std::string_view siteKey);
// The entry of one saved website.
SettingsSearchResult savedWebsiteResult(const std::string& siteKey);

// The entries matching every word of the query, best first. `websites` are the current
// profile's saved site keys in the order listed; `appNames` the applications with a link
// choice, found through "app links". Without a battery the power saver is not offered.
std::vector<SettingsSearchResult> matchSettings(std::string_view query,
                                                const std::vector<std::string>& websites,
                                                bool hasInternalBattery,
                                                const std::vector<std::string>& appNames);
// The ranking: more query words in the title first, then titles in plain order.
bool settingsResultRanks(const SettingsSearchResult& first, const SettingsSearchResult& second,
                         const std::vector<std::string>& words);

}  // namespace mirl
