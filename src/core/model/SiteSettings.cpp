#include "core/model/SiteSettings.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const SiteSettings& value) {
    out.beginObject();
    putOptional(out, "savePasswords", value.savePasswords);
    putOptional(out, "downloads", value.downloads);
    putOptional(out, "pointerLock", value.pointerLock);
    putOptional(out, "externalAppLinks", value.externalAppLinks);
    putOptional(out, "automaticPopups", value.automaticPopups);
    putMember(out, "javascript", value.javascript);
    putMember(out, "autoplay", value.autoplay);
    putMember(out, "zoom", finiteOr(value.zoom, 1.0));
    putMember(out, "camera", value.camera);
    putMember(out, "microphone", value.microphone);
    putOptional(out, "location", value.location);
    putOptional(out, "notifications", value.notifications);
    putMember(out, "userAgent", value.userAgent);
    putOptional(out, "customUserAgent", value.customUserAgent);
    out.endObject();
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
