#include "gui/app/WindowRenderer.h"

#include <epoxy/gl.h>
#include <glib.h>

#include <string>

#include "core/ui/RendererChoice.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

// The name of the GL driver the toolkit would draw with, "" where it has none.
std::string toolkitGLRenderer(GdkDisplay* display) {
    GError* failure = nullptr;
    auto context = GObjectRef<GdkGLContext>::adopt(gdk_display_create_gl_context(display, &failure));
    if (!context || !gdk_gl_context_realize(context.get(), &failure)) {
        g_clear_error(&failure);
        return {};
    }
    gdk_gl_context_make_current(context.get());
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string renderer = name ? name : "";
    gdk_gl_context_clear_current();
    return renderer;
}

}  // namespace

void chooseWindowRenderer(GdkDisplay* display) {
    const char* userChoice = g_getenv("GSK_RENDERER");
    if (userChoice && *userChoice) return;
    // The toolkit asks the display for a renderer by name before anything else.
    if (auto chosen = preferredWindowRenderer(userChoice, toolkitGLRenderer(display)))
        g_object_set_data_full(G_OBJECT(display), "gsk-renderer", g_strdup(chosen->c_str()), g_free);
}

}  // namespace mirl
