/* What the bare programs here share. They are programs to look at, not tests: each step gives
 * the toolkit a moment of the main loop. */
#include <glib.h>

static gboolean run_for_over(gpointer data) {
    *(gboolean *)data = TRUE;
    return G_SOURCE_REMOVE;
}

static void run_for(guint ms) {
    gboolean expired = FALSE;
    g_timeout_add(ms, run_for_over, &expired);
    while (!expired) g_main_context_iteration(NULL, TRUE);
}
