/*
 * Supplies the order and wording with which settings present the applications that links open. The
 * functions compute from their arguments or return fixed text, and the site choices are one shared
 * list. An application row can name all four policies, while a site is offered three, plus no
 * value for following the applications.
 */
#include "core/search/ExternalAppLinkSettings.h"

#include <algorithm>

#include "core/base/LocalizedOrder.h"

namespace mirl {

std::vector<std::string> orderedExternalAppLinkKeys(const ExternalAppLinkPreferences& preferences) {
    std::vector<std::string> keys;
    for (const auto& entry : preferences) keys.push_back(entry.first);
    // Keys are unique in the map, so falling back to them makes the order total: of two
    // applications named "viewer" under "path:a" and "bundle:b", the bundle one comes first. Each
    // at() finds its entry because the keys came from the same map.
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        const int order = localizedStandardCompare(preferences.at(a).name, preferences.at(b).name);
        return order != 0 ? order < 0 : a < b;
    });
    return keys;
}

const char* externalAppLinkRowLabel(ExternalAppLinkPolicy policy) {
    switch (policy) {
        case ExternalAppLinkPolicy::inherit: return "follow website setting";
        case ExternalAppLinkPolicy::ask: return "ask every time";
        case ExternalAppLinkPolicy::allow: return "always open";
        case ExternalAppLinkPolicy::block: return "never open";
    }
    // Reached just for a value outside the four enumerators.
    return "";
}

std::string externalAppLinkPickerLabel(const std::string& name) { return name + " links"; }

std::string externalAppLinkResetLabel(const std::string& name) { return "reset " + name + " link preference"; }

const std::vector<ExternalAppLinkSiteChoice>& externalAppLinkSiteChoices() {
    static const std::vector<ExternalAppLinkSiteChoice> choices = {
        {std::nullopt, "follow app settings"},
        {ExternalAppLinkPolicy::allow, "automatically"},
        {ExternalAppLinkPolicy::ask, "ask every time"},
        {ExternalAppLinkPolicy::block, "never"},
    };
    return choices;
}

std::string externalAppLinksHeader(bool privateProfile) {
    return privateProfile ? "app links · private session" : "app links · all profiles";
}

std::string externalAppLinksCaption(bool privateProfile) {
    return privateProfile ? "new choices last for this private session. app-wide blocks and ask settings still apply."
                          : "changing an app here applies to all profiles on this computer. website and app blocks "
                            "or explicit ask settings take priority over automatic opening.";
}

}  // namespace mirl
