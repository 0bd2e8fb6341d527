/*
 * Reads the files of a list model into strings, as URIs or as local paths, through one loop that
 * takes the GIO naming function as a parameter.
 */
#include "gui/ui/ChosenFiles.h"

#include <gio/gio.h>

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

std::vector<std::string> chosenFileNames(const Glib::RefPtr<Gio::ListModel>& files, char* (*name)(GFile*)) {
    std::vector<std::string> names;
    // No list gives an empty result.
    if (!files) return names;
    GListModel* list = files->gobj();
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        // g_list_model_get_item() returns a new reference, which the handle adopts and releases
        // after each round.
        auto item = GObjectRef<GObject>::adopt(static_cast<GObject*>(g_list_model_get_item(list, i)));
        if (!item || !G_IS_FILE(item.get())) continue;
        GCharHandle text(name(G_FILE(item.get())));
        if (text) names.emplace_back(text.get());
    }
    return names;
}

}  // namespace

std::vector<std::string> chosenFileURIs(const Glib::RefPtr<Gio::ListModel>& files) {
    return chosenFileNames(files, g_file_get_uri);
}

std::vector<std::string> chosenFilePaths(const Glib::RefPtr<Gio::ListModel>& files) {
    return chosenFileNames(files, g_file_get_path);
}

}  // namespace mirl
