#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/MainQueue.h"
#include "core/web/PageGeometry.h"
#include "core/web/PagePictures.h"

namespace mirl {

// The frame of a window's page area: the content sits in the page rectangle left by the
// sidebar, the gap and the side chat, clipped to rounded corners. When the sidebar comes or
// goes, the rectangle moves to its new place on the frame clock: the content keeps its old size
// and is only stretched, under a light blur, until it takes its final size once shortly before
// the motion ends. With animations off it moves at once.
//
// While the content is stretched, a still picture of the page area lies over it, blurred, and
// fades out as the motion ends. The picture is taken ahead of time, once the area has been still
// for a moment and nothing loads, and kept while it still shows what is on screen; without one,
// a picture is taken when the motion starts and used if it comes soon enough.
class PageViewport : public Gtk::Widget {
public:
    // Delayed picture work runs on `queue`; web snapshots too wide to compose as they are are
    // scaled down on `background`.
    PageViewport(MainQueue& queue, BackgroundQueue& background);
    ~PageViewport() override;

    void setContent(Gtk::Widget& content);
    // A new value means a different page: a running transition stops at once.
    void setContentID(const std::string& id);
    void configure(double leading, double edge, double cornerRadius, double trailing, bool sidebarPresented,
                   bool reduceMotion, bool resizeTransition, bool reduceTransparency);
    // The one colour the layer under the page paints, if it paints one, asked each frame; the
    // corners are covered in it only while it is opaque.
    void setBackdrop(std::function<std::optional<Gdk::RGBA>()> backdrop) {
        backdrop_ = std::move(backdrop);
        queue_draw();
    }

    // The page rectangle on screen now (mid-motion included), and its target.
    PageRect currentRect() const;
    PageRect targetRect() const { return target_; }
    bool moving() const { return moving_; }
    // Ends a running motion where the model puts the page.
    void stopMotion();

    // The picture kept for the next transition, and the one showing over the page now.
    Glib::RefPtr<Gdk::Texture> keptPicture() const { return kept_; }
    bool pictureShowing() const { return pictureVisible_; }
    // Picture work going on: one scheduled, one being taken, or one awaited by a transition.
    bool pictureWorkPending() const { return nativeCapture_ || waitingForPicture_ || transitionCapture_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Piece;
    struct Batch;

    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    double elapsed() const;
    double now() const;
    void allocateContent();
    void finishContentLayout();
    bool animationsEnabled() const;
    void startMotion();
    void ensureTicking();

    // Page pictures.
    std::vector<GtkWidget*> visiblePages() const;
    std::vector<PagePictures::ShownPage> shownPages() const;
    void refreshPageObservations();
    void clearPageObservations();
    void invalidateSnapshot();
    void cancelSnapshotWork();
    void scheduleSnapshot();
    void captureSnapshot(bool forTransition);
    void composeSnapshot(bool forTransition, Batch& batch);
    void adoptTransitionSnapshot(Glib::RefPtr<Gdk::Texture> picture);
    void showCachedSnapshotIfValid();
    void showSnapshot(Glib::RefPtr<Gdk::Texture> picture);
    void fadeSnapshot(double fromOpacity, double blur);
    void hideSnapshot();
    double pictureOpacity() const;
    double pictureBlur() const;
    Glib::RefPtr<Gdk::Texture> renderContent(int width, int height, const std::vector<Piece>* pieces);
    bool windowVisible() const;
    void cancelTask(std::optional<MainQueue::TaskID>& task);
    bool inputEvent(const Glib::RefPtr<const Gdk::Event>& event);

    bool coversCorners() const;

    MainQueue& queue_;
    BackgroundQueue& background_;
    std::function<std::optional<Gdk::RGBA>()> backdrop_;
    Lifetime<PageViewport> lifetime_{this};

    Gtk::Widget* content_ = nullptr;
    std::optional<std::string> contentID_;
    double leading_ = 0, edge_ = 0, trailing_ = 0, radius_ = 0;
    bool initialized_ = false;
    bool sidebarPresented_ = true;
    bool reduceMotion_ = false;
    bool resizeTransition_ = true;
    bool reduceTransparency_ = false;
    bool animateNextLayout_ = false;
    std::optional<std::pair<int, int>> lastSize_;
    PageRect target_;
    PageRect source_;
    // The size the content is laid out at; it lags behind the rectangle during a motion.
    double contentWidth_ = 0, contentHeight_ = 0;
    bool moving_ = false;
    gint64 motionStarted_ = 0;
    guint tickID_ = 0;
    // The content keeps its old size until this many seconds into the motion.
    double contentLayoutAt_ = PageGeometry::contentLayoutDelay;

    std::uint64_t snapshotGeneration_ = 0;
    bool waitingForPicture_ = false;
    bool transitionCapture_ = false;
    std::optional<MainQueue::TaskID> nativeCapture_;
    std::optional<MainQueue::TaskID> snapshotAdoption_;
    Glib::RefPtr<Gdk::Texture> kept_;
    PagePictures::KeptPicture keptInfo_;
    std::vector<std::uintptr_t> observedPages_;
    std::vector<std::pair<std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>, std::vector<gulong>>> observations_;
    // The picture over the page and its fade.
    Glib::RefPtr<Gdk::Texture> shown_;
    bool pictureVisible_ = false;
    bool fading_ = false;
    gint64 fadeStarted_ = 0;
    PagePictures::Fade fade_;
    double fadeFrom_ = 1;
    double pictureBlurFrom_ = 0;
};

}  // namespace mirl
