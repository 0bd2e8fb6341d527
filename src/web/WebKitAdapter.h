#pragma once

#include <webkit/webkit.h>

#include <map>
#include <optional>
#include <string>

#include "core/app/KeyRules.h"
#include "core/base/RgbaColor.h"
#include "core/model/UserAgentMode.h"

namespace mirl {
class NativeWindow;
class SidebarPresentation;
class WindowContext;
}  // namespace mirl

namespace mirl::WebKitAdapter {

// The engine features the browser switches, by the keys it knows them under, with whether
// each is on by default. Only keys that the running engine offers are present.
struct Feature {
    WebKitFeature* feature;
    bool enabledByDefault;
};
const std::map<std::string, Feature>& featureTable();

// Switching off closes an open inspector first.
void setDeveloperExtrasEnabled(bool enabled, WebKitWebView* view);
// False when the page can't be inspected.
bool showInspector(WebKitWebView* view, InspectorMode mode, bool inElementFullscreen = false);
void placeInspector(WebKitWebView* view, InspectorMode mode, bool inElementFullscreen = false);
// Docking needs a page out of element full screen whose host is in a window, at least 500
// points wide and with three quarters of its height at least 250 points.
bool canAttachInspector(WebKitWebView* view, bool inElementFullscreen = false);
void closeInspector(WebKitWebView* view);
// The inspector's own view: the engine makes it a bare web view base, not a full web view.
GtkWidget* inspectorWebView(WebKitWebView* view);
bool isInspectorAttached(WebKitWebView* view);
// A browser key that the window's selected tab's docked inspector would keep for itself while it
// has the focus: true when it was run for the window (Ctrl+S shows or hides the sidebar).
// `eventWindow` is the window the key was typed in.
bool routeInspectorKeyEquivalent(const KeyEvent& event, const WindowContext& window,
                                 SidebarPresentation& sidebar, const NativeWindow* eventWindow);

// The engine offers no top content inset here: the host lays the page out below its own.
bool setTopContentInset(double inset, WebKitWebView* view);
std::optional<double> topContentInset(WebKitWebView* view);

// The colour the page declares for its surroundings, else its background.
RgbaColor sampledTopColor(WebKitWebView* view);

// Whether the user started the navigation: the engine's gesture flag alone, since a script's
// click on a link is a link activation too.
bool isUserInitiated(WebKitNavigationAction* action);

}  // namespace mirl::WebKitAdapter
