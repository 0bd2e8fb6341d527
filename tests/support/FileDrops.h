#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace mirl::test {

// Drops `files` on `target` as the toolkit hands a dropped file list to it; true when the target
// took them.
inline bool dropFileList(GtkDropTarget* target, const std::vector<GFile*>& files) {
    GSList* list = nullptr;
    for (auto* file : files) list = g_slist_append(list, file);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_set_boxed(&value, list);
    gboolean taken = FALSE;
    g_signal_emit_by_name(target, "drop", &value, 10.0, 10.0, &taken);
    g_value_unset(&value);
    g_slist_free(list);
    return taken == TRUE;
}

}  // namespace mirl::test
