/* GTK 4.8's file chooser alone: it opens on a folder three levels deep, shows it a moment and
 * goes. Among what LeakSanitizer reports are file informations made in a GIO worker thread
 * (direct leaks of 40 bytes under g_object_new, with their attributes and display names), under
 * the same frames and module offsets as in the password import's test. ./run file-chooser */
#include <gtk/gtk.h>

#include "run-for.h"

int main(void) {
    gtk_init();
    GtkFileChooserNative *chooser =
        gtk_file_chooser_native_new("import", NULL, GTK_FILE_CHOOSER_ACTION_OPEN, "open", "cancel");
    GFile *folder = g_file_new_for_path("/usr/share/doc");
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, NULL);
    g_object_unref(folder);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    run_for(3000);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
    run_for(500);
    return 0;
}
