#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <optional>

#include "core/base/RgbaColor.h"
#include "core/profiles/ProfileThemePreview.h"

namespace mirl {

class MainQueue;

// A miniature browser window drawn in a profile's theme, light or dark, with its caption: the
// sidebar with its rows, a start page, the titlebar row when the settings have one and the
// address panel while its tint is demonstrated. A picture: it takes no input and is one
// accessible element. A demonstrated option plays its loop on the main queue.
class ProfileThemePreviewView : public Gtk::Widget {
public:
    struct Inputs {
        double height = 186;
        RgbaColor color;
        double strength = 0.06;
        bool dark = false;
        double transparency = 0;
        AppearancePreviewSettings settings;
        std::optional<AppearancePreviewOption> demonstration;
        bool reduceMotion = false;
        bool operator==(const Inputs&) const = default;
    };

    explicit ProfileThemePreviewView(MainQueue& queue);
    ~ProfileThemePreviewView() override;

    void update(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    const PreviewPlayback& playback() const { return playback_; }
    std::string statusText() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void announce();

    Inputs inputs_;
    PreviewPlayback playback_;
    sigc::connection changed_;
};

}  // namespace mirl
