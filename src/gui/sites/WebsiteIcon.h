#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/sites/FaviconProvider.h"
#include "core/sites/WebsiteIconLoad.h"
#include "gui/ui/DisposeAction.h"

namespace mirl {

class TarnveldIcon;
class WindowContext;

// The icon of an arbitrary address, as library pages, settings lists and the tray show it: the
// site's icon from the favicon service, with rounded corners, or the globe until there is one.
// The profile the window shows decides whose icons are asked for.
class WebsiteIcon : public Gtk::Widget {
public:
    struct Profile {
        Uuid id;
        bool privateMode = false;
    };
    WebsiteIcon(FaviconProvider& favicons, std::function<Profile()> profile, int size,
                WebsiteIconPlace place = WebsiteIconPlace::alone);
    // The icons of the profile a window shows; the window outlives the icon.
    WebsiteIcon(FaviconProvider& favicons, const WindowContext& window, int size,
                WebsiteIconPlace place = WebsiteIconPlace::alone);
    ~WebsiteIcon() override;

    // Shows the icon of `url`; none shows the globe.
    void setAddress(std::optional<Url> url);
    // Loads again when the window's profile changed since the last load.
    void profileChanged();
    bool showsImage() const { return static_cast<bool>(image_); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void load();
    void release();

    FaviconProvider& favicons_;
    std::function<Profile()> profile_;
    int size_;
    WebsiteIconPlace place_;
    std::optional<Url> url_;
    std::string key_;
    // Each load's answer carries its number: an answer to an older load is dropped.
    unsigned generation_ = 0;
    IconRequest request_;
    Glib::RefPtr<Gdk::Texture> image_;
    std::unique_ptr<TarnveldIcon> globe_;
    // No answer comes to a widget that went, and the globe goes with it.
    DisposeAction release_{*this, [this] { release(); }};
};

}  // namespace mirl
