#include "core/model/InstalledExtension.h"

namespace mirl {

Json toJson(const InstalledExtension& value) {
    Json o = Json::object();
    putMember(o, "id", value.id);
    putMember(o, "name", value.name);
    putMember(o, "enabled", value.enabled);
    putMember(o, "permissions", value.permissions);
    putMember(o, "hosts", value.hosts);
    putOptional(o, "storeID", value.storeID);
    putOptional(o, "version", value.version);
    putOptional(o, "diagnostics", value.diagnostics);
    putOptional(o, "status", value.status);
    putOptional(o, "colorTheme", value.colorTheme);
    putOptional(o, "isTheme", value.isTheme);
    return o;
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
