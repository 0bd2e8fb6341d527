#pragma once

#include <optional>
#include <string>

#include "core/base/JsonFwd.h"
#include "core/model/ExternalAppLinkPreference.h"
#include "core/model/UserAgentMode.h"

namespace mirl {

// One site's overrides, kept in a profile under the site's origin key. An absent optional
// field means no override for that setting. Permission texts are "ask", "allow" or "deny".
struct SiteSettings {
    std::optional<bool> savePasswords;
    std::optional<bool> downloads;
    std::optional<std::string> pointerLock;
    std::optional<ExternalAppLinkPolicy> externalAppLinks;
    std::optional<bool> automaticPopups;
    bool javascript = true;
    bool autoplay = false;
    // Page zoom factor; written as 1 when it is not finite.
    double zoom = 1.0;
    std::string camera = "ask";
    std::string microphone = "ask";
    std::optional<std::string> location;
    std::optional<std::string> notifications;
    UserAgentMode userAgent = UserAgentMode::automatic;
    // The user-agent text used with the custom mode.
    std::optional<std::string> customUserAgent;

    bool operator==(const SiteSettings&) const = default;
};

void toJson(JsonWriter& out, const SiteSettings& value);
void fromJson(const JsonIn& in, SiteSettings& out);

}  // namespace mirl
