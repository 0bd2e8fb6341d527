#include "platform/DesktopFiles.h"

#include <gio/gio.h>

#include "platform/GLibHandle.h"

namespace mirl {

namespace {

void launchURI(const std::string& uri) {
    GErrorHandle ignored;
    GError* error = nullptr;
    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    ignored.reset(error);
}

std::string uriOf(const std::filesystem::path& path) {
    GCharHandle uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

}  // namespace

void openWithDefaultApplication(const std::filesystem::path& file) { launchURI(uriOf(file)); }

void showInFileManager(const std::filesystem::path& file) {
    auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const std::string uri = uriOf(file);
    if (bus && !uri.empty()) {
        const char* uris[] = {uri.c_str(), nullptr};
        GError* error = nullptr;
        GVariantHandle reply(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error));
        GErrorHandle failure(error);
        if (reply) return;
    }
    launchURI(uriOf(file.parent_path()));
}

std::string fileContentType(const std::filesystem::path& file) {
    auto handle = GObjectRef<GFile>::adopt(g_file_new_for_path(file.c_str()));
    auto info = GObjectRef<GFileInfo>::adopt(g_file_query_info(handle.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) return contentTypeForName(file.filename().string());
    GCharHandle mime(g_content_type_get_mime_type(type));
    return mime ? mime.get() : type;
}

std::string contentTypeForName(const std::string& name) {
    gboolean uncertain = FALSE;
    GCharHandle type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (!type) return "application/octet-stream";
    GCharHandle mime(g_content_type_get_mime_type(type.get()));
    return mime ? mime.get() : type.get();
}

}  // namespace mirl
