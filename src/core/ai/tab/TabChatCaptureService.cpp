/*
 * Takes a picture of the page a chat refers to and delivers it as a JPEG no larger than the chat's
 * limits. captureChatTab first gathers the tab's state and refuses unless chatCaptureReady agrees,
 * then starts a time-out and asks the view for a snapshot. Since the tab can change while the
 * picture is made, the callback checks target, view and address again before scaling and encoding.
 * The time-out and the callback share one PendingCapture, which lets the completion run once.
 */
#include "core/ai/tab/TabChatCaptureService.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/base/Clock.h"
#include "core/base/GLibHandle.h"
#include "core/base/MainQueue.h"
#include "core/base/UnicodeText.h"
#include "core/tabs/BrowserTab.h"
#include "core/ai/tab/TabChatTargets.h"
#include "core/tabs/TabHost.h"

namespace mirl {

namespace {

constexpr auto captureTimeout = std::chrono::seconds(6);

// The view a capture shows: the reader's while the tab shows its reader presentation.
std::shared_ptr<WebPage> captureView(const BrowserTab& tab) {
    // If the reader view is already gone this gives null, which makes the tab not ready, instead
    // of falling back to the page behind the reader.
    if (tab.readerDocument.get()) return tab.readerWebView.lock();
    return tab.existingWebView();
}

std::exception_ptr failure(const char* text) { return std::make_exception_ptr(TabCaptureFailure(text)); }

// One pending snapshot: whichever of the picture and the time-out comes first decides.
struct PendingCapture {
    // Also serves as the state: an empty function means the capture is decided.
    std::function<void(std::optional<TabChatCapture>, std::exception_ptr)> done;
    std::optional<MainQueue::TaskID> timeout;
    MainQueue* queue = nullptr;

    bool finished() const { return !done; }
    void finish(std::optional<TabChatCapture> capture, std::exception_ptr error) {
        if (!done) return;
        // The completion is moved out and cleared before it is called, so a second finish() from
        // within it returns at once. The explicit null is needed because a moved-from
        // std::function need not be empty.
        auto call = std::move(done);
        done = nullptr;
        if (timeout) queue->cancel(*timeout);
        timeout.reset();
        call(std::move(capture), error);
    }
};

}  // namespace

bool chatCaptureReady(const ChatCaptureReadiness& state) {
    return state.targetMatches && state.selectedInItsWindow && state.hasView && state.addressMatches &&
           !state.loading && !state.sleeping && state.inWindow && state.width > 0 && state.height > 0 &&
           !state.fullscreen;
}

ChatCaptureSize chatCapturePixelSize(double width, double height) {
    // Written as a negated comparison so that NaN is refused too; "width <= 0" would let it
    // through.
    if (!(width > 0) || !(height > 0)) return {};
    // The 1.0 keeps small views from being enlarged. One factor serves both sides: a view twice
    // chatCaptureSideLimit wide and no taller than wide is halved both ways.
    const double scale = std::min({1.0, chatCaptureSideLimit / width, chatCaptureSideLimit / height});
    // A very long, thin view could truncate to 0 on its short side, hence the floor of one pixel.
    return {std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
}

std::optional<Bytes> chatCaptureJpeg(const PageSnapshot& snapshot) {
    // The width is widened before multiplying, so the product is not computed in int, where large
    // pictures could overflow.
    if (snapshot.width <= 0 || snapshot.height <= 0 ||
        snapshot.rgba.size() < static_cast<std::size_t>(snapshot.width) * snapshot.height * 4)
        return std::nullopt;
    // Transparent parts of the page come out white.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(snapshot.width) * snapshot.height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(snapshot.width) * snapshot.height; i < n; ++i) {
        const std::uint8_t* pixel = &snapshot.rgba[i * 4];
        const unsigned alpha = pixel[3];
        // Blends over white, with 127 added so that the division rounds to nearest. Black at alpha
        // 128 gives (0 + 255 * 127 + 127) / 255 = 127; alpha 0 gives 255, and alpha 255 leaves the
        // colour as it was.
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = static_cast<std::uint8_t>((pixel[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    // The pixbuf borrows these bytes without copying or freeing them, so rgb must outlive it;
    // being declared earlier, it is destroyed later.
    auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, snapshot.width, snapshot.height,
                                 snapshot.width * 3, nullptr, nullptr));
    if (!pixbuf) return std::nullopt;
    gchar* saving = nullptr;
    gsize size = 0;
    const gboolean saved =
        gdk_pixbuf_save_to_buffer(pixbuf.get(), &saving, &size, "jpeg", nullptr, "quality", "85", nullptr);
    // Takes ownership of the encoded bytes before the result is checked, so each return below
    // releases them.
    GCharHandle buffer(saving);
    if (!saved || !buffer || size == 0) return std::nullopt;
    return Bytes{std::string(buffer.get(), size)};
}

void captureChatTab(BrowserTab& tab, const TabChatTarget& target, MainQueue& queue, const Clock& clock,
                    std::function<void(std::optional<TabChatCapture>, std::exception_ptr)> done) {
    auto view = captureView(tab);
    ChatCaptureReadiness state;
    state.targetMatches = tabChatTargetMatches(target, tab);
    state.selectedInItsWindow = tab.store() && tab.store()->isSelectedTab(tab);
    state.hasView = view != nullptr;
    if (view) {
        state.addressMatches = !view->address().empty() && view->address() == target.url;
        state.loading = view->isLoading();
        state.inWindow = view->isInWindow();
        state.width = view->viewWidth();
        state.height = view->viewHeight();
        state.fullscreen = view->isInElementFullscreen();
    }
    state.sleeping = tab.sleeping.get();
    // A refusal calls the completion right here, before captureChatTab returns, so callers must be
    // ready for that.
    if (!chatCaptureReady(state)) return done(std::nullopt, failure(captureNotReadyText));

    const std::string title = characterPrefix(tab.title.get(), 500);
    const ChatCaptureSize size = chatCapturePixelSize(state.width, state.height);
    auto pending = std::make_shared<PendingCapture>();
    pending->done = std::move(done);
    // The queue and the clock are held by address, so both must outlive the pending capture.
    pending->queue = &queue;
    pending->timeout = queue.postAfter(captureTimeout, [pending] {
        // Forgets the running task first, so finish() does not try to cancel it.
        pending->timeout.reset();
        pending->finish(std::nullopt, failure(captureTimedOutText));
    });
    // Weak references keep a slow snapshot from holding a closed tab or its page alive.
    std::weak_ptr<WebPage> snapped = view;
    std::weak_ptr<BrowserTab> weakTab = tab.shared_from_this();
    view->takeSnapshot(
        state.width, state.height, size.width,
        [pending, snapped, weakTab, target, title, size,
         &clock](std::shared_ptr<const PageSnapshot> picture) {
            // A picture that arrives after the time-out is dropped here, before any scaling or
            // encoding is spent on it.
            if (pending->finished()) return;
            auto tab = weakTab.lock();
            auto view = snapped.lock();
            // Comparing the view as well as the address catches a reader presentation opened or
            // closed in the meantime, which may leave the address the same.
            if (!tab || !view || !tabChatTargetMatches(target, *tab) || captureView(*tab) != view ||
                view->address() != target.url)
                return pending->finish(std::nullopt, failure(captureChangedText));
            if (!picture) return pending->finish(std::nullopt, failure(captureUndecodableText));
            PageSnapshot exact = *picture;
            if (exact.width != size.width || exact.height != size.height) {
                // The engine rounds the height its own way: the picture is brought to the size.
                auto source = GObjectRef<GdkPixbuf>::adopt(
                    gdk_pixbuf_new_from_data(exact.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, exact.width,
                                             exact.height, exact.width * 4, nullptr, nullptr));
                auto scaled = source ? GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
                                           source.get(), size.width, size.height, GDK_INTERP_BILINEAR))
                                     : GObjectRef<GdkPixbuf>();
                if (!scaled) return pending->finish(std::nullopt, failure(captureUndecodableText));
                PageSnapshot resized;
                resized.width = size.width;
                resized.height = size.height;
                resized.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
                const int stride = gdk_pixbuf_get_rowstride(scaled.get());
                const guchar* pixels = gdk_pixbuf_get_pixels(scaled.get());
                // Copied row by row because the pixbuf may pad its rows, while the snapshot's rows
                // lie back to back.
                for (int y = 0; y < size.height; ++y)
                    std::copy_n(pixels + static_cast<std::size_t>(y) * stride, size.width * 4,
                                resized.rgba.begin() + static_cast<std::size_t>(y) * size.width * 4);
                exact = std::move(resized);
            }
            auto jpeg = chatCaptureJpeg(exact);
            // A picture that cannot be encoded is reported with the same text as one over the byte
            // limit.
            if (!jpeg || jpeg->value.size() > chatCaptureByteLimit)
                return pending->finish(std::nullopt, failure(captureTooLargeText));
            TabChatCapture capture;
            capture.id = Uuid::make();
            capture.target = target;
            capture.title = title;
            capture.capturedAt = clock.now();
            capture.jpeg = std::move(*jpeg);
            // These are the planned dimensions, which the picture matches by now because any other
            // size was scaled above.
            capture.width = size.width;
            capture.height = size.height;
            pending->finish(std::move(capture), nullptr);
        });
}

}  // namespace mirl
