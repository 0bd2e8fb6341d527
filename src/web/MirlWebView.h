#pragma once

#include <webkit/webkit.h>

#include <optional>

G_BEGIN_DECLS
#define MIRL_TYPE_WEB_VIEW (mirl_web_view_get_type())
G_DECLARE_FINAL_TYPE(MirlWebView, mirl_web_view, MIRL, WEB_VIEW, WebKitWebView)
G_END_DECLS

namespace mirl {

class WebPageDelegate;

// The web view of every tab. Back and forward reach the tab's own destinations (into the
// tab that opened it) when a tab owns the view; the strip along the top that the host keeps
// as the page's top inset lets clicks through; leaving the view clears the tab's hovered
// link; focusing it tells the tab. Without an owner it behaves as a plain web view.
namespace MirlWebViews {

// Builds a view with the given properties of WebKitWebView (NULL-terminated name/value pairs
// are not used: pass the ready network session and settings). A view with a related view shares
// its web process and network session instead.
MirlWebView* create(WebKitNetworkSession* session, WebKitSettings* settings, WebKitWebsitePolicies* policies,
                    WebKitWebView* related = nullptr);

// The tab that owns the view; not owned, cleared by the tab before it lets the view go.
void setOwner(MirlWebView* view, WebPageDelegate* owner);
WebPageDelegate* owner(MirlWebView* view);

// The host's configured top inset wins over the requested one; none when nothing is set.
void setTopInset(MirlWebView* view, std::optional<double> configured, std::optional<double> requested);

bool canGoBack(MirlWebView* view);
bool canGoForward(MirlWebView* view);

}  // namespace MirlWebViews

}  // namespace mirl
