#include "core/model/SiteSettings.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"

namespace mirl {

constexpr auto siteSettingsFields = [](auto& field, auto& settings) {
    field("savePasswords", settings.savePasswords);
    field("downloads", settings.downloads);
    field("pointerLock", settings.pointerLock);
    field("externalAppLinks", settings.externalAppLinks);
    field("automaticPopups", settings.automaticPopups);
    field("javascript", settings.javascript);
    field("autoplay", settings.autoplay);
    field("zoom", settings.zoom, finiteOr(1.0));
    field("camera", settings.camera);
    field("microphone", settings.microphone);
    field("location", settings.location);
    field("notifications", settings.notifications);
    field("userAgent", settings.userAgent);
    field("customUserAgent", settings.customUserAgent);
};

void toJson(JsonWriter& out, const SiteSettings& value) { writeFields(out, value, siteSettingsFields); }
void fromJson(const JsonIn& in, SiteSettings& out) { readFields(in, out, siteSettingsFields); }

}  // namespace mirl
