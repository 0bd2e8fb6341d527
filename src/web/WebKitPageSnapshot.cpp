// Pictures of a page for the tab previews, and what the page's view says about being on screen.

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "web/WebKitPage.h"

namespace mirl {

namespace {

struct SnapshotCall {
    std::weak_ptr<bool> alive;
    double width, height, viewWidth, viewHeight;
    int snapshotWidth;
    std::function<void(std::shared_ptr<const PageSnapshot>)> done;
};

// Cuts the top `bandHeight` of `texture` (given in the view's points) and scales it to
// `width` pixels wide.
std::shared_ptr<const PageSnapshot> scaledBand(GdkTexture* texture, const SnapshotCall& call) {
    const int textureWidth = gdk_texture_get_width(texture), textureHeight = gdk_texture_get_height(texture);
    if (textureWidth <= 0 || textureHeight <= 0 || call.viewWidth <= 0) return nullptr;
    const double pixelsPerPoint = textureWidth / call.viewWidth;
    const int bandWidth = std::clamp(static_cast<int>(std::lround(call.width * pixelsPerPoint)), 1, textureWidth);
    const int bandHeight = std::clamp(static_cast<int>(std::lround(call.height * pixelsPerPoint)), 1, textureHeight);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, textureWidth);
    std::vector<unsigned char> source(static_cast<std::size_t>(stride) * static_cast<std::size_t>(textureHeight));
    gdk_texture_download(texture, source.data(), static_cast<gsize>(stride));

    const int outWidth = call.snapshotWidth;
    const int outHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(outWidth) * bandHeight / bandWidth)));
    cairo_surface_t* from =
        cairo_image_surface_create_for_data(source.data(), CAIRO_FORMAT_ARGB32, textureWidth, textureHeight, stride);
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight);
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(outWidth) / bandWidth, static_cast<double>(outHeight) / bandHeight);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, bandWidth, bandHeight);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(to);

    auto picture = std::make_shared<PageSnapshot>();
    picture->width = outWidth;
    picture->height = outHeight;
    picture->rgba.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4);
    const unsigned char* data = cairo_image_surface_get_data(to);
    const int outStride = cairo_image_surface_get_stride(to);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            // Cairo keeps ARGB in native order: B, G, R, A in memory on this machine.
            const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * outStride) + x;
            auto* rgba = &picture->rgba[(static_cast<std::size_t>(y) * outWidth + x) * 4];
            rgba[0] = static_cast<std::uint8_t>(*pixel >> 16);
            rgba[1] = static_cast<std::uint8_t>(*pixel >> 8);
            rgba[2] = static_cast<std::uint8_t>(*pixel);
            rgba[3] = static_cast<std::uint8_t>(*pixel >> 24);
        }
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
    return picture;
}

void finishSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
    GError* error = nullptr;
    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) g_error_free(error);
    // Nobody waits for the picture of a page that has gone: skip the scaling.
    if (call->alive.expired() || !call->done) {
        if (texture) g_object_unref(texture);
        return;
    }
    std::shared_ptr<const PageSnapshot> picture;
    if (texture) {
        picture = scaledBand(texture, *call);
        g_object_unref(texture);
    }
    call->done(std::move(picture));
}

}  // namespace

void WebKitPage::takeSnapshot(double width, double height, int snapshotWidth,
                              std::function<void(std::shared_ptr<const PageSnapshot>)> done) {
    webkit_web_view_get_snapshot(view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable_.get(), finishSnapshot,
                                 new SnapshotCall{alive_, width, height, viewWidth(), viewHeight(), snapshotWidth,
                                                  std::move(done)});
}

bool WebKitPage::isInWindow() const { return gtk_widget_get_root(widget()) && gtk_widget_get_mapped(widget()); }

double WebKitPage::viewWidth() const { return gtk_widget_get_width(widget()); }

double WebKitPage::viewHeight() const { return gtk_widget_get_height(widget()); }

bool WebKitPage::isCapturingMedia() const {
    return webkit_web_view_get_camera_capture_state(view()) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
           webkit_web_view_get_microphone_capture_state(view()) != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
}

bool WebKitPage::isInspectorShown() const {
    auto* inspector = webkit_web_view_get_inspector(view());
    if (!inspector) return false;
    auto* inspectorView = webkit_web_inspector_get_web_view(inspector);
    return inspectorView && gtk_widget_get_root(GTK_WIDGET(inspectorView));
}

}  // namespace mirl
