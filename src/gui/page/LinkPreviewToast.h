#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>

#include "core/web/LinkPreview.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class OmnibarState;
class WindowContext;

// The capsule at the bottom of a page that shows where the hovered link leads, or with Ctrl
// held how a click would open it. It fades in at the leading corner, moves to the trailing one
// while the pointer is over its place, and never takes a click. The host of the page is its
// parent and lays it out over the page's bottom edge.
class LinkPreviewToast : public Gtk::Widget {
public:
    // `page` is the widget the pointer moves over (the host), followed to keep out of its way.
    // It keeps out of the way while the window's address bar is open.
    LinkPreviewToast(WindowContext& window, OmnibarState& omnibar, BrowserTab& tab, Gtk::Widget& page);
    ~LinkPreviewToast() override;

    bool isShowing() const { return showing_; }
    bool onRight() const { return avoidance_.onRight; }
    std::string text() const { return label_.get_text(); }
    const Gtk::Label& capsule() const { return label_; }
    // The held keys as the toast has seen them.
    void setHeldModifiers(const ModifierKeys& keys);
    // Takes the pointer's place over the page, in the toast's coordinates; none when it left.
    void pointerAt(std::optional<std::pair<double, double>> point);
    // Looks again at the tab, the window and the setting.
    void refresh();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void watchKeys(bool on);
    void showText();

    WindowContext& window_;
    OmnibarState& omnibar_;
    std::weak_ptr<BrowserTab> tab_;
    Gtk::Revealer revealer_;
    Gtk::Label label_;
    LinkPreviewAvoidance avoidance_;
    ModifierKeys held_;
    bool showing_ = false;
    std::optional<std::pair<double, double>> pointer_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Gtk::Widget* keysOn_ = nullptr;
    sigc::connection rootActive_;
    ViewUpdate preferencesUpdate_{[this] { refresh(); }};
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
