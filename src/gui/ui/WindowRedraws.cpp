/*
 * Finds out how a widget's window is drawn from the type name of its renderer. For a GL renderer
 * the driver's name counts as well; it is read through a short-lived context and then stored on
 * the display for later calls.
 */
#include "gui/ui/WindowRedraws.h"

#include <epoxy/gl.h>

#include "core/ui/RendererChoice.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

std::string askGLRenderer(GdkDisplay* display) {
    GError* failure = nullptr;
    auto context = GObjectRef<GdkGLContext>::adopt(gdk_display_create_gl_context(display, &failure));
    if (!context || !gdk_gl_context_realize(context.get(), &failure)) {
        // Either call can fail and set the error; both cases end in an empty name.
        g_clear_error(&failure);
        return {};
    }
    // Whatever context was current (a renderer's) makes itself current again before it draws.
    gdk_gl_context_make_current(context.get());
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // GL owns the text and may return null, so it is copied while the context is still current.
    std::string renderer = name ? name : "";
    gdk_gl_context_clear_current();
    return renderer;
}

}  // namespace

const std::string& displayGLRenderer(GdkDisplay* display) {
    static constexpr const char* key = "mirl-gl-renderer";
    auto* known = static_cast<std::string*>(g_object_get_data(G_OBJECT(display), key));
    // A failed query is stored as an empty string, so it isn't repeated either.
    if (!known) {
        known = new std::string(askGLRenderer(display));
        // The display owns the string and deletes it when it goes, so the returned reference is
        // good only as long as the display.
        g_object_set_data_full(G_OBJECT(display), key, known,
                               [](gpointer data) { delete static_cast<std::string*>(data); });
    }
    return *known;
}

WindowRedraws widgetWindowRedraws(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // Also covers a widget that isn't in a window yet, which has no native to ask.
    if (!renderer) return WindowRedraws::changedPart;
    const auto kind = toolkitRendererNamed(G_OBJECT_TYPE_NAME(renderer));
    // Only a GL renderer asks for the driver's name.
    if (kind != ToolkitRenderer::gl) return windowRedraws(kind, "");
    return windowRedraws(kind, displayGLRenderer(gtk_widget_get_display(widget)));
}

bool widgetDrawsWithCairo(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && toolkitRendererNamed(G_OBJECT_TYPE_NAME(renderer)) == ToolkitRenderer::cairo;
}

}  // namespace mirl
