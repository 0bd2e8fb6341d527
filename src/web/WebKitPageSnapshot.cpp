// Pictures of a page for the tab previews, and what the page's view says about being on screen.

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "core/base/BackgroundQueue.h"
#include "core/base/MainQueue.h"
#include "platform/AsyncCall.h"
#include "web/TexturePixels.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// All that one snapshot needs, copied when it is asked for, so the scaling can run on another
// thread without reading the page or its widget.
struct SnapshotCall {
    // Tells whether the page still exists without keeping it alive; it is checked back on the main
    // queue, just before the answer.
    std::weak_ptr<WebKitPage*> page;
    double width, height, viewWidth, viewHeight;
    int snapshotWidth;
    // Neither queue is owned here, so both must outlive the snapshots under way. If either is
    // null, the scaling happens on the calling thread.
    BackgroundQueue* background;
    MainQueue* mainQueue;
    std::function<void(std::shared_ptr<const PageSnapshot>)> done;
};

// The top `call.height` points of the page's pixels, scaled to `call.snapshotWidth` pixels wide,
// as RGBA rows.
std::shared_ptr<const PageSnapshot> scaledBand(const TexturePixels& source, const SnapshotCall& call) {
    // The width check also guards the division below, as a view that has not been laid out is 0
    // wide.
    if (source.empty() || call.viewWidth <= 0) return nullptr;
    // A texture 2400 pixels wide from a view 1200 points wide gives 2, so a band of 1200 by 800
    // points becomes 2400 by 1600 pixels. The clamps keep the band within the texture and at least
    // one pixel each way.
    const double pixelsPerPoint = source.width / call.viewWidth;
    const int bandWidth =
        std::clamp(static_cast<int>(std::lround(call.width * pixelsPerPoint)), 1, source.width);
    const int bandHeight =
        std::clamp(static_cast<int>(std::lround(call.height * pixelsPerPoint)), 1, source.height);
    const int outWidth = call.snapshotWidth;
    // Keeps the band's proportions: 600 wide from 2400 by 1600 gives 600 * 1600 / 2400 = 400.
    // Working in double avoids integer overflow, and a very flat band still gets one row.
    const int outHeight =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(outWidth) * bandHeight / bandWidth)));
    TexturePixels scaled = scalePixels(source, bandWidth, bandHeight, outWidth, outHeight);
    if (scaled.empty()) return nullptr;

    auto picture = std::make_shared<PageSnapshot>();
    picture->width = outWidth;
    picture->height = outHeight;
    picture->rgba.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4);
    // Rows in the scaled pixels start stride bytes apart and may have padding, while the picture's
    // rows are packed. The stride is added in bytes, x in whole pixels after the cast.
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            // Cairo keeps ARGB in native order: B, G, R, A in memory on this machine.
            const auto* pixel =
                reinterpret_cast<const std::uint32_t*>(scaled.data.data() + y * scaled.stride) + x;
            auto* rgba = &picture->rgba[(static_cast<std::size_t>(y) * outWidth + x) * 4];
            // Shifts work on the pixel's value: 0xFF102030 gives 0x10, 0x20, 0x30 and then 0xFF.
            // Colours are copied as they stand, without dividing by alpha.
            rgba[0] = static_cast<std::uint8_t>(*pixel >> 16);
            rgba[1] = static_cast<std::uint8_t>(*pixel >> 8);
            rgba[2] = static_cast<std::uint8_t>(*pixel);
            rgba[3] = static_cast<std::uint8_t>(*pixel >> 24);
        }
    return picture;
}

// Runs only while the page is there: nobody waits for the picture of a page that has gone, and
// the scaling is skipped.
void finishSnapshot(std::unique_ptr<SnapshotCall> call, GObject* source, GAsyncResult* result) {
    // The finish call comes before any early return, because it collects the texture or the error
    // that the result holds; the handle then frees the error.
    GError* error = nullptr;
    auto texture = GObjectRef<GdkTexture>::adopt(
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
    GErrorHandle failure(error);
    if (!call->done) return;
    TexturePixels pixels = downloadTexture(texture.get());
    // Released once its pixels are copied, so the texture is not kept while the scaling waits its
    // turn.
    texture.reset();
    if (!call->background || !call->mainQueue) {
        auto picture = scaledBand(pixels, *call);
        return call->done(std::move(picture));
    }
    // The scaling is the costly part: it runs off the main thread, and the answer comes back to
    // it only while the page is still there.
    auto* background = call->background;
    // The call becomes a shared pointer so the closure can be copied, which a captured unique_ptr
    // would prevent.
    background->run(
        [call = std::shared_ptr<SnapshotCall>(std::move(call)), pixels = std::move(pixels)]() mutable {
            auto picture = scaledBand(pixels, *call);
            // Read out first, since call is null once it has moved into the posted closure.
            auto* mainQueue = call->mainQueue;
            mainQueue->post([call = std::move(call), picture = std::move(picture)]() mutable {
                // If the page went away in the meantime the picture is dropped and done is never
                // called, so a caller must not count on an answer.
                if (Lifetime<WebKitPage>::get(call->page)) call->done(std::move(picture));
            });
        });
}

}  // namespace

// Each snapshot copies these pointers when it starts, so a change affects later snapshots only.
void WebKitPage::setWorkQueues(BackgroundQueue* background, MainQueue* mainQueue) {
    background_ = background;
    mainQueue_ = mainQueue;
}

void WebKitPage::takeSnapshot(double width, double height, int snapshotWidth,
                              std::function<void(std::shared_ptr<const PageSnapshot>)> done) {
    // The view's size is read now because GTK widgets belong to the main thread and scaledBand may
    // run elsewhere.
    auto call = std::make_unique<SnapshotCall>(SnapshotCall{lifetime_.weak(), width, height, viewWidth(),
                                                            viewHeight(), snapshotWidth, background_,
                                                            mainQueue_, std::move(done)});
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            // Only the visible region is drawn, so the texture's width matches the view's, which
            // is what scaledBand's pixels per point rests on.
            webkit_web_view_get_snapshot(view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                         cancellable_.get(), ready, data);
        },
        [call = std::move(call)](WebKitPage&, GObject* source, GAsyncResult* result) mutable {
            finishSnapshot(std::move(call), source, result);
        });
}

// Having a root is not enough: a view on a hidden stack page has one but is not mapped, and counts
// as off screen.
bool WebKitPage::isInWindow() const {
    return gtk_widget_get_root(widget()) && gtk_widget_get_mapped(widget());
}

// In GTK's logical units, not device pixels, and 0 until the widget is laid out.
double WebKitPage::viewWidth() const { return gtk_widget_get_width(widget()); }

double WebKitPage::viewHeight() const { return gtk_widget_get_height(widget()); }

// A muted device still counts as capturing; only none on both makes this false.
bool WebKitPage::isCapturingMedia() const {
    return webkit_web_view_get_camera_capture_state(view()) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
           webkit_web_view_get_microphone_capture_state(view()) != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
}

WebPage::CaptureState WebKitPage::captureState(CaptureDevice device) const {
    auto state = device == CaptureDevice::camera ? webkit_web_view_get_camera_capture_state(view())
                                                 : webkit_web_view_get_microphone_capture_state(view());
    switch (state) {
        case WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE:
            return CaptureState::active;
        case WEBKIT_MEDIA_CAPTURE_STATE_MUTED:
            return CaptureState::muted;
        default:
            return CaptureState::none;
    }
}

// Calls done at once when there is nothing to change, otherwise once the engine reports a change.
// It can only switch between active and muted.
void WebKitPage::setCaptureState(CaptureDevice device, CaptureState state, std::function<void()> done) {
    // The engine refuses to start a capture this way; none is never asked for.
    if (state == CaptureState::none || captureState(device) == CaptureState::none ||
        captureState(device) == state) {
        if (done) done();
        return;
    }
    // Queued before the engine is called, so a change reported during that call already finds it.
    if (done) captureWaiters_.push_back(std::move(done));
    auto value =
        state == CaptureState::active ? WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE : WEBKIT_MEDIA_CAPTURE_STATE_MUTED;
    if (device == CaptureDevice::camera)
        webkit_web_view_set_camera_capture_state(view(), value);
    else
        webkit_web_view_set_microphone_capture_state(view(), value);
}

void WebKitPage::onCaptureStateChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    // The list is taken out before it is walked: a callback that calls setCaptureState adds to a
    // fresh list, not the one being iterated. Listeners of captureChanged_ hear after the waiters.
    auto waiters = std::exchange(self->captureWaiters_, {});
    for (auto& done : waiters) done();
    self->captureChanged_.emit();
}

bool WebKitPage::isInspectorShown() const {
    auto* inspector = webkit_web_view_get_inspector(view());
    if (!inspector) return false;
    auto* inspectorView = webkit_web_inspector_get_web_view(inspector);
    // An inspector view can exist without being shown, so it has to sit in a window too.
    return inspectorView && gtk_widget_get_root(GTK_WIDGET(inspectorView));
}

}  // namespace mirl
