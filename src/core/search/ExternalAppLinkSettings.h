#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/search/ExternalAppLinks.h"

namespace mirl {

// What the settings show of the applications that links open, and the per-site choice.

// The application keys as the settings list them: by name, in the user's locale with digits
// as numbers, equal names by key.
std::vector<std::string> orderedExternalAppLinkKeys(const ExternalAppLinkPreferences& preferences);

// An application's choice as its row names it.
const char* externalAppLinkRowLabel(ExternalAppLinkPolicy policy);
// The pop-up's accessible label, "<name> links", and the reset button's.
std::string externalAppLinkPickerLabel(const std::string& name);
std::string externalAppLinkResetLabel(const std::string& name);
inline constexpr const char* externalAppLinkResetHelp = "forget this app’s link preference and ask next time";

// A site's choice as its picker names it; none follows the applications' choices. A site is
// never offered `inherit`.
struct ExternalAppLinkSiteChoice {
    std::optional<ExternalAppLinkPolicy> value;
    const char* label;
};
const std::vector<ExternalAppLinkSiteChoice>& externalAppLinkSiteChoices();
inline constexpr const char* externalAppLinkSiteTitle = "open apps";
inline constexpr const char* externalAppLinkSiteHelp =
    "a block or an explicit ask setting for either this website or the app takes priority.";

// The section's texts, by whether the window shows a private profile.
std::string externalAppLinksHeader(bool privateProfile);
std::string externalAppLinksCaption(bool privateProfile);
inline constexpr const char* externalAppLinksEmptyText = "apps appear here when a website asks to open them.";
}  // namespace mirl
