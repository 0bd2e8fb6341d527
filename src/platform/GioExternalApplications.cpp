/*
 * Finds the default application for a link's scheme and launches a chosen application with a link.
 * applicationFor turns GIO's description into plain strings, and open later looks the application
 * up again from them, so no GIO object is kept in between.
 */
#include "platform/GioExternalApplications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

#include "platform/GLibHandle.h"

namespace mirl {

namespace {

using AppInfoHolder = GLibHandle<GAppInfo, g_object_unref>;

std::string scheme(const std::string& link) {
    auto colon = link.find(':');
    if (colon == std::string::npos) return {};
    std::string out = link.substr(0, colon);
    for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
    return out;
}

}  // namespace

ExternalApplication externalApplication(GAppInfo* info) {
    ExternalApplication application;
    if (const char* id = g_app_info_get_id(info)) {
        application.id = id;
        // The 8 characters of ".desktop" are cut here, and open puts them back for its lookup.
        if (application.id.ends_with(".desktop")) application.id.resize(application.id.size() - 8);
    }
    if (const char* name = g_app_info_get_display_name(info)) application.name = name;
    if (G_IS_DESKTOP_APP_INFO(info))
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) application.path = file;
    if (application.name.ends_with(".app")) application.name.resize(application.name.size() - 4);
    return application;
}

std::optional<ExternalApplication> GioExternalApplications::applicationFor(const std::string& link) const {
    const std::string wanted = scheme(link);
    if (wanted.empty()) return std::nullopt;
    AppInfoHolder info(g_app_info_get_default_for_uri_scheme(wanted.c_str()));
    if (!info) return std::nullopt;
    return externalApplication(info.get());
}

void GioExternalApplications::open(const std::string& link, const ExternalApplication& application,
                                   std::function<void(std::optional<std::string> error)> done) {
    AppInfoHolder info;
    // The id is tried first; the desktop file's path serves when the id is empty or no longer
    // known.
    if (!application.id.empty())
        info.reset(G_APP_INFO(g_desktop_app_info_new((application.id + ".desktop").c_str())));
    if (!info && !application.path.empty())
        info.reset(G_APP_INFO(g_desktop_app_info_new_from_filename(application.path.c_str())));
    if (!info) {
        done(std::string("the application is gone"));
        return;
    }
    // A list of one link on the stack, enough because the launch only reads it before returning.
    GList uris{const_cast<char*>(link.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch_uris(info.get(), &uris, nullptr, &error);
    GErrorHandle launchError(error);
    std::optional<std::string> failure;
    if (!launched) failure = error ? error->message : "launch failed";
    // Runs before open returns, with no value on success.
    done(failure);
}

}  // namespace mirl
