#pragma once

#include <optional>
#include <string>

#include "core/model/SiteSettings.h"
#include "core/tabs/PageDialogs.h"

namespace mirl {

enum class PermissionDecision { prompt, grant, deny };
enum class MediaCaptureKind { camera, microphone, cameraAndMicrophone };

// The site key of a frame's origin: scheme, "://", the lower-cased host and a port that is not
// the scheme's default; http and https only.
std::optional<std::string> siteKeyOfOrigin(const OriginParts& origin);

// What the tab knows when a page asks for a device.
struct PermissionContext {
    bool hasWindow = false;
    // The request came from the tab's current page.
    bool samePage = false;
    bool privateProfile = false;
    // The profile's settings for the asking site, when it has a record.
    std::optional<SiteSettings> site;
};

// Camera and microphone: any "deny" denies, all "allow" grants, otherwise the user is asked.
// Only the tab's current page may ask at all.
PermissionDecision mediaCaptureDecision(MediaCaptureKind kind, const PermissionContext& context);

// Location: https pages of regular profiles only, from the site's setting; absent is "deny".
PermissionDecision locationDecision(const OriginParts& origin, const PermissionContext& context);

// The question the tab asks when the decision is left to the user.
struct PermissionQuestion {
    std::string title;
    std::string message;
    std::string allowButton = "allow";
    std::string denyButton = "don’t allow";
};
PermissionQuestion permissionQuestion(const OriginParts& origin, std::optional<MediaCaptureKind> media);

}  // namespace mirl
