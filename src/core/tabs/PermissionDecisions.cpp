/*
 * Turns what is known about a device request into grant, deny or prompt, and words the question
 * for a prompt. Both decisions deny at once when the request is not from the current page, but
 * they part on a missing record: camera and microphone fall back to the default settings, location
 * to "deny". Nothing is kept between calls.
 */
#include "core/tabs/PermissionDecisions.h"

#include <vector>

#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::optional<std::string> siteKeyOfOrigin(const OriginParts& origin) {
    if (origin.protocol.empty() || origin.host.empty()) return std::nullopt;
    std::string text = origin.protocol + "://" + origin.host;
    if (origin.port > 0) text += ":" + std::to_string(origin.port);
    auto url = Url::parse(text);
    if (!url) return std::nullopt;
    return siteOriginKey(*url);
}

PermissionDecision mediaCaptureDecision(MediaCaptureKind kind, const PermissionContext& context) {
    // Only the page on screen in this tab may reach the devices.
    if (!context.samePage) return PermissionDecision::deny;
    // Without a window the stored record is ignored and the defaults decide. The local copy must
    // outlive `considered`, whose pointers lead into it.
    SiteSettings settings = context.hasWindow && context.site ? *context.site : SiteSettings{};
    std::vector<const std::string*> considered;
    if (kind != MediaCaptureKind::microphone) considered.push_back(&settings.camera);
    if (kind != MediaCaptureKind::camera) considered.push_back(&settings.microphone);
    bool allAllowed = true;
    for (const std::string* value : considered) {
        if (*value == "deny") return PermissionDecision::deny;
        // Any value other than "allow" or "deny" ends in a prompt: camera "allow" with microphone
        // "ask" prompts for both, while a "deny" on either one wins whatever the order.
        allAllowed = allAllowed && *value == "allow";
    }
    return allAllowed ? PermissionDecision::grant : PermissionDecision::prompt;
}

PermissionDecision locationDecision(const OriginParts& origin, const PermissionContext& context) {
    if (!context.samePage) return PermissionDecision::deny;
    // The site key serves only as a validity check here; an origin that yields none is denied.
    if (origin.protocol != "https" || !siteKeyOfOrigin(origin) || !context.hasWindow)
        return PermissionDecision::deny;
    if (context.privateProfile) return PermissionDecision::deny;
    // Values other than "allow" and "ask" fall through to the final deny.
    std::string value = context.site && context.site->location ? *context.site->location : "deny";
    if (value == "allow") return PermissionDecision::grant;
    if (value == "ask") return PermissionDecision::prompt;
    return PermissionDecision::deny;
}

PermissionQuestion permissionQuestion(const OriginParts& origin, std::optional<MediaCaptureKind> media) {
    // This wording stays when `media` is empty, which is how a location question is asked for.
    std::string what = "your location";
    if (media == MediaCaptureKind::camera) what = "your camera";
    if (media == MediaCaptureKind::microphone) what = "your microphone";
    if (media == MediaCaptureKind::cameraAndMicrophone) what = "your camera and microphone";
    PermissionQuestion question;
    question.title = "allow " + siteDialogSiteName(origin) + " to use " + what + "?";
    question.message = "requesting website: " + siteDialogOriginText(origin);
    return question;
}

}  // namespace mirl
