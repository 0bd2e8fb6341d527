#include "core/model/SiteSettings.h"

#include "core/base/FiniteNumber.h"

namespace mirl {

Json toJson(const SiteSettings& value) {
    Json o = Json::object();
    putOptional(o, "savePasswords", value.savePasswords);
    putOptional(o, "downloads", value.downloads);
    putOptional(o, "pointerLock", value.pointerLock);
    putOptional(o, "externalAppLinks", value.externalAppLinks);
    putOptional(o, "automaticPopups", value.automaticPopups);
    putMember(o, "javascript", value.javascript);
    putMember(o, "autoplay", value.autoplay);
    putMember(o, "zoom", finiteOr(value.zoom, 1.0));
    putMember(o, "camera", value.camera);
    putMember(o, "microphone", value.microphone);
    putOptional(o, "location", value.location);
    putOptional(o, "notifications", value.notifications);
    putMember(o, "userAgent", value.userAgent);
    putOptional(o, "customUserAgent", value.customUserAgent);
    return o;
}

void fromJson(const JsonIn& in, SiteSettings& out) {
    out.savePasswords = in.getOptional<bool>("savePasswords");
    out.downloads = in.getOptional<bool>("downloads");
    out.pointerLock = in.getOptional<std::string>("pointerLock");
    out.externalAppLinks = in.getOptional<ExternalAppLinkPolicy>("externalAppLinks");
    out.automaticPopups = in.getOptional<bool>("automaticPopups");
    out.javascript = in.get<bool>("javascript");
    out.autoplay = in.get<bool>("autoplay");
    out.zoom = in.get<double>("zoom");
    out.camera = in.get<std::string>("camera");
    out.microphone = in.get<std::string>("microphone");
    out.location = in.getOptional<std::string>("location");
    out.notifications = in.getOptional<std::string>("notifications");
    out.userAgent = in.get<UserAgentMode>("userAgent");
    out.customUserAgent = in.getOptional<std::string>("customUserAgent");
}

}  // namespace mirl
