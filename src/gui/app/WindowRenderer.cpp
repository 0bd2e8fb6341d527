#include "gui/app/WindowRenderer.h"

#include <glib.h>

#include "core/ui/RendererChoice.h"
#include "gui/ui/WindowRedraws.h"

namespace mirl {

void chooseWindowRenderer(GdkDisplay* display) {
    const char* userChoice = g_getenv("GSK_RENDERER");
    if (userChoice && *userChoice) return;
    // The toolkit asks the display for a renderer by name before anything else.
    if (auto chosen = preferredWindowRenderer(userChoice, displayGLRenderer(display)))
        g_object_set_data_full(G_OBJECT(display), "gsk-renderer", g_strdup(chosen->c_str()), g_free);
}

}  // namespace mirl
