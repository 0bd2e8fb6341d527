#include "platform/DesktopBrowserApplications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/GLibHandle.h"

namespace mirl {

namespace {

void freeAppList(GList* list) { g_list_free_full(list, g_object_unref); }
using AppList = GLibHandle<GList, freeAppList>;

std::vector<std::string> splitCategories(const char* text) {
    std::vector<std::string> categories;
    if (!text) return categories;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find(';');
        if (end != 0) categories.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return categories;
}

DesktopApplication describe(GAppInfo* info) {
    DesktopApplication application;
    if (const char* id = g_app_info_get_id(info)) application.desktopID = id;
    if (const char* name = g_app_info_get_name(info)) application.name = name;
    if (GIcon* icon = g_app_info_get_icon(info)) {
        GLibHandle<gchar, g_free> text(g_icon_to_string(icon));
        if (text) application.icon = text.get();
    }
    if (const char** types = g_app_info_get_supported_types(info))
        for (; *types; ++types) application.mimeTypes.emplace_back(*types);
    if (G_IS_DESKTOP_APP_INFO(info))
        application.categories = splitCategories(g_desktop_app_info_get_categories(G_DESKTOP_APP_INFO(info)));
    return application;
}

}  // namespace

std::vector<DesktopApplication> desktopBrowserApplications() {
    std::vector<DesktopApplication> applications;
    for (const char* type : {"x-scheme-handler/https", "x-scheme-handler/http"}) {
        AppList handlers(g_app_info_get_all_for_type(type));
        for (GList* item = handlers.get(); item; item = item->next)
            applications.push_back(describe(G_APP_INFO(item->data)));
    }
    AppList all(g_app_info_get_all());
    for (GList* item = all.get(); item; item = item->next) {
        auto application = describe(G_APP_INFO(item->data));
        for (const auto& category : application.categories)
            if (category == "WebBrowser") {
                applications.push_back(std::move(application));
                break;
            }
    }
    return applications;
}

ImportHomeFolders importHomeFolders() { return {g_get_home_dir(), g_get_user_config_dir()}; }

}  // namespace mirl
