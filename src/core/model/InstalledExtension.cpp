#include "core/model/InstalledExtension.h"

#include "core/base/Json.h"

namespace mirl {

void toJson(JsonWriter& out, const InstalledExtension& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "name", value.name);
    putMember(out, "enabled", value.enabled);
    putMember(out, "permissions", value.permissions);
    putMember(out, "hosts", value.hosts);
    putOptional(out, "storeID", value.storeID);
    putOptional(out, "version", value.version);
    putOptional(out, "diagnostics", value.diagnostics);
    putOptional(out, "status", value.status);
    putOptional(out, "colorTheme", value.colorTheme);
    putOptional(out, "isTheme", value.isTheme);
    out.endObject();
}

void fromJson(const JsonIn& in, InstalledExtension& out) {
    out.id = in.get<Uuid>("id");
    out.name = in.get<std::string>("name");
    out.enabled = in.get<bool>("enabled");
    out.permissions = in.get<std::vector<std::string>>("permissions");
    out.hosts = in.get<std::vector<std::string>>("hosts");
    out.storeID = in.getOptional<std::string>("storeID");
    out.version = in.getOptional<std::string>("version");
    out.diagnostics = in.getOptional<std::vector<std::string>>("diagnostics");
    out.status = in.getOptional<std::string>("status");
    out.colorTheme = in.getOptional<ExtensionColorTheme>("colorTheme");
    out.isTheme = in.getOptional<bool>("isTheme");
}

}  // namespace mirl
