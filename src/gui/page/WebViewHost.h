#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <optional>

#include "core/base/Uuid.h"
#include "gui/ui/DisposeAction.h"

namespace mirl {

class BrowserTab;
class OmnibarState;
class WindowContext;
class LinkPreviewToast;

// Shows a tab's web view. The tab owns the view; hosts only borrow it, and the view moves to
// whichever host was made last for its tab. The strip along the top that the top bar covers is
// kept free of the page (the engine takes no top content inset), and clicks there go to what
// lies behind the host.
class WebViewHost : public Gtk::Widget {
public:
    explicit WebViewHost(BrowserTab& tab);
    ~WebViewHost() override;

    // Takes the latest inputs: the top bar's height over the page, whether the sidebar shows, the
    // size the pane gives the page. Only the newest host of a tab acts.
    void update(double topInset, bool sidebarVisible, std::optional<std::pair<double, double>> viewportSize);

    const Uuid& tabID() const { return tabID_; }
    // Shows where hovered links lead, over the page, by the window's state.
    void showLinkPreviews(WindowContext& window, OmnibarState& omnibar);
    // The web view this host shows now, if it holds one.
    GtkWidget* hostedWebView() const;
    double fallbackInset() const { return fallbackInset_; }
    bool isCurrentHost() const;
    // The newest host of a tab, if any.
    static WebViewHost* currentHost(const Uuid& tabID);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

private:
    void attach();
    void configure(double topInset, bool sidebarVisible, std::optional<std::pair<double, double>> viewportSize);
    void applyContentInset();
    void release();
    // Stops acting for the tab and lets go of the page and the capsule.
    void leave();

    std::weak_ptr<BrowserTab> tab_;
    Uuid tabID_;
    GtkWidget* hosted_ = nullptr;
    double fallbackInset_ = 0;
    std::optional<double> configuredInset_;
    double requestedInset_ = 0;
    std::optional<std::pair<double, double>> viewportSize_;
    std::optional<bool> configuredSidebar_;
    bool wasInFullscreen_ = false;
    // Where the hovered link leads, over the page's bottom edge.
    std::unique_ptr<LinkPreviewToast> linkPreview_;
    DisposeAction leave_{*this, [this] { leave(); }};
};

// Takes a web view widget out of whatever holds it (a host, a box, a window).
void detachWebView(GtkWidget* view);

}  // namespace mirl
