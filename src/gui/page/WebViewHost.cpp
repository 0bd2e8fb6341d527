#include "gui/page/WebViewHost.h"

#include "gui/page/PageContextMenu.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/tabs/BrowserTab.h"
#include "core/web/PageGeometry.h"
#include "gui/page/LinkPreviewToast.h"
#include "gui/tabs/PageSwipeController.h"
#include "web/MirlWebView.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

std::map<Uuid, WebViewHost*>& newestHosts() {
    static std::map<Uuid, WebViewHost*> hosts;
    return hosts;
}

WebKitPage* pageOf(BrowserTab& tab, bool make) {
    WebPage* page = make ? tab.webView() : tab.existingWebView().get();
    return dynamic_cast<WebKitPage*>(page);
}

}  // namespace

void detachWebView(GtkWidget* view) {
    GtkWidget* parent = view ? gtk_widget_get_parent(view) : nullptr;
    if (!parent) return;
    if (GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), view);
    else if (GTK_IS_WINDOW(parent)) gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_OVERLAY(parent)) gtk_overlay_remove_overlay(GTK_OVERLAY(parent), view);
    else gtk_widget_unparent(view);
}

WebViewHost::WebViewHost(BrowserTab& tab) : tab_(tab.weakHandle()), tabID_(tab.id) {
    set_name("mirl-web-view-host");
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    // The newest host of a tab is the one that acts.
    newestHosts()[tabID_] = this;
    attach();
    attachPageSwipe(*this, tab_);
}

void WebViewHost::showLinkPreviews(WindowContext& window, OmnibarState& omnibar) {
    auto tab = tab_.lock();
    if (linkPreview_ || !tab) return;
    linkPreview_ = std::make_unique<LinkPreviewToast>(window, omnibar, *tab, *this);
    linkPreview_->set_parent(*this);
}

WebViewHost::~WebViewHost() = default;

void WebViewHost::leave() {
    auto& hosts = newestHosts();
    if (auto it = hosts.find(tabID_); it != hosts.end() && it->second == this) hosts.erase(it);
    // The view outlives the host: the tab holds it, and the next host takes it.
    release();
    if (linkPreview_) linkPreview_->unparent();
}

WebViewHost* WebViewHost::currentHost(const Uuid& tabID) {
    auto& hosts = newestHosts();
    auto it = hosts.find(tabID);
    return it == hosts.end() ? nullptr : it->second;
}

bool WebViewHost::isCurrentHost() const { return currentHost(tabID_) == this; }

GtkWidget* WebViewHost::hostedWebView() const {
    if (hosted_ && gtk_widget_get_parent(hosted_) == GTK_WIDGET(const_cast<GtkWidget*>(gobj()))) return hosted_;
    return nullptr;
}

void WebViewHost::release() {
    if (hostedWebView()) gtk_widget_unparent(hosted_);
    hosted_ = nullptr;
}

void WebViewHost::attach() {
    auto tab = tab_.lock();
    if (!tab || tab->isDisposed.get()) return;
    auto* page = pageOf(*tab, true);
    if (!page || page->isInElementFullscreen()) return;
    GtkWidget* view = page->widget();
    if (hostedWebView() && hosted_ != view) release();
    if (gtk_widget_get_parent(view) != GTK_WIDGET(gobj())) {
        detachWebView(view);
        gtk_widget_set_parent(view, GTK_WIDGET(gobj()));
        // The link preview stays over the page: the last child draws on top.
        if (linkPreview_) linkPreview_->insert_at_end(*this);
    }
    hosted_ = view;
    installPageContextMenu(view);
    configure(requestedInset_, configuredSidebar_.value_or(true), viewportSize_);
}

void WebViewHost::update(double topInset, bool sidebarVisible, std::optional<std::pair<double, double>> viewportSize) {
    if (!isCurrentHost()) return;
    auto tab = tab_.lock();
    if (!tab || tab->isDisposed.get()) return;
    if (auto* page = pageOf(*tab, false); page && page->isInElementFullscreen()) {
        wasInFullscreen_ = true;
        return;
    }
    configure(topInset, sidebarVisible, viewportSize);
    if (wasInFullscreen_) {
        wasInFullscreen_ = false;
        configuredInset_.reset();
        applyContentInset();
        queue_allocate();
    }
    auto* page = pageOf(*tab, true);
    if (page && hostedWebView() == page->widget()) return;
    attach();
}

void WebViewHost::configure(double topInset, bool sidebarVisible, std::optional<std::pair<double, double>> viewportSize) {
    auto tab = tab_.lock();
    if (!tab) return;
    // The page's frame follows the host's own allocation and the inset alone: a new size comes
    // with the parent's allocation and a new view is placed as it is attached, so neither a size
    // nor a navigation lays the host out again, which would draw the whole window once more.
    viewportSize_ = viewportSize;
    if (configuredSidebar_ && *configuredSidebar_ != sidebarVisible) queue_allocate();
    configuredSidebar_ = sidebarVisible;
    requestedInset_ = topInset;
    applyContentInset();
}

void WebViewHost::applyContentInset() {
    if (configuredInset_ && *configuredInset_ == requestedInset_) return;
    GtkWidget* view = hostedWebView();
    if (!view || false) return;
    configuredInset_ = requestedInset_;
    // The engine takes no top content inset: the page is shortened instead.
    fallbackInset_ = requestedInset_;
    // The shortened page starts below the strip, so none of the page itself is a click-through band.
    if (MIRL_IS_WEB_VIEW(view)) MirlWebViews::setTopInset(MIRL_WEB_VIEW(view), 0.0, 0.0);
    queue_allocate();
}

void WebViewHost::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void WebViewHost::size_allocate_vfunc(int width, int height, int baseline) {
    GtkWidget* view = hostedWebView();
    auto frame = PageGeometry::webViewFrame(width, height, fallbackInset_, get_scale_factor());
    const bool shown = view && !frame.empty();
    // The capsule belongs to the page: with no page to lie over it is neither placed nor drawn.
    if (linkPreview_) linkPreview_->set_child_visible(shown);
    if (!view) return;
    gtk_widget_set_child_visible(view, shown);
    if (!shown) return;
    // The toolkit asks for a measurement before every allocation.
    int min = 0, nat = 0;
    gtk_widget_measure(view, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
    GtkAllocation allocation{0, static_cast<int>(frame.y), static_cast<int>(std::ceil(frame.width)),
                             static_cast<int>(std::ceil(frame.height))};
    gtk_widget_size_allocate(view, &allocation, baseline);
    // The capsule lies over the page, 8 points in from its bottom edge and sides.
    if (!linkPreview_) return;
    int toastHeight = 0, ignored = 0;
    linkPreview_->measure(Gtk::Orientation::VERTICAL, -1, ignored, toastHeight, ignored, ignored);
    linkPreview_->size_allocate(Gtk::Allocation(8, allocation.y + allocation.height - 8 - toastHeight,
                                                std::max(allocation.width - 16, 0), toastHeight),
                                -1);
}

bool WebViewHost::contains_vfunc(double x, double y) const {
    if (x < 0 || y < 0 || x > get_width() || y > get_height()) return false;
    double band = PageGeometry::clickThroughBand(fallbackInset_, configuredInset_, requestedInset_);
    return !PageGeometry::inClickThroughBand(y, get_height(), band);
}

}  // namespace mirl
