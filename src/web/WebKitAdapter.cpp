/*
 * Wraps the WebKitGTK calls that the browser makes on a web view: engine features, developer
 * extras, the web inspector, the page's top colour and navigation gestures. No inspector state is
 * kept here; each call asks the view again, so the answers follow what the engine currently shows.
 * Showing an inspector hands over to placing it, which docks or detaches it after checking the
 * host's size. Routing a key gathers the inspector's state into a context, lets the key rules
 * decide, and then toggles the sidebar.
 */
#include "web/WebKitAdapter.h"

#include <mutex>

#include "core/sidebar/SidebarPresentation.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowContext.h"
#include "web/WebKitPage.h"

namespace mirl::WebKitAdapter {

namespace {

// The engine names its features without the "Enabled" that the browser's keys carry.
constexpr std::pair<const char*, const char*> featureKeys[] = {
    {"WebGPUEnabled", "WebGPU"},
    {"WebGPUHDREnabled", "WebGPUHDR"},
    {"PreferPageRenderingUpdatesNear60FPSEnabled", "PreferPageRenderingUpdatesNear60FPS"},
    // What suspends a hidden page's work here: its timers slowed ever further.
    {"HiddenPageDOMTimerThrottlingAutoIncreasesEnabled", "HiddenPageDOMTimerThrottlingAutoIncreases"},
};

}  // namespace

// Built on the first call and only read afterwards, so references to the table and its entries
// stay valid. A key whose engine name is not found gets no entry at all, so callers must look it
// up with find or be ready for at() to throw.
const std::map<std::string, Feature>& featureTable() {
    static std::map<std::string, Feature> table;
    // The list lives for the process: its features are handed out by reference.
    static WebKitFeatureList* features = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        features = webkit_settings_get_all_features();
        for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            const char* identifier = webkit_feature_get_identifier(feature);
            for (const auto& [key, engineName] : featureKeys)
                if (identifier && g_strcmp0(identifier, engineName) == 0)
                    table[key] = Feature{feature, webkit_feature_get_default_value(feature) != FALSE};
        }
    });
    return table;
}

void setDeveloperExtrasEnabled(bool enabled, WebKitWebView* view) {
    if (!enabled) closeInspector(view);
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), enabled);
}

// True means the inspector was shown, not that it is docked: an inline request ends in a separate
// window when the host is too small. Placing comes after showing, so the requested mode overrides
// the placement the engine opened it with.
bool showInspector(WebKitWebView* view, InspectorMode mode, bool inElementFullscreen) {
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (!inspector) return false;
    webkit_web_inspector_show(inspector);
    placeInspector(view, mode, inElementFullscreen);
    return true;
}

void placeInspector(WebKitWebView* view, InspectorMode mode, bool inElementFullscreen) {
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
        closeInspector(view);
        return;
    }
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (mode == InspectorMode::inline_ && canAttachInspector(view, inElementFullscreen))
        webkit_web_inspector_attach(inspector);
    else
        webkit_web_inspector_detach(inspector);
}

// The parent is measured, not the view itself. A host 500 wide and 334 high passes (334 * 0.75 =
// 250.5), while one 333 high fails (249.75).
bool canAttachInspector(WebKitWebView* view, bool inElementFullscreen) {
    if (inElementFullscreen) return false;
    GtkWidget* host = gtk_widget_get_parent(GTK_WIDGET(view));
    if (!host || !gtk_widget_get_root(host)) return false;
    return gtk_widget_get_width(host) >= 500 && gtk_widget_get_height(host) * 0.75 >= 250;
}

void closeInspector(WebKitWebView* view) {
    if (WebKitWebInspector* inspector = webkit_web_view_get_inspector(view))
        webkit_web_inspector_close(inspector);
    // The host is laid out again even if there was no inspector to close.
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view))) gtk_widget_queue_resize(parent);
}

GtkWidget* inspectorWebView(WebKitWebView* view) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (!inspector) return nullptr;
    WebKitWebViewBase* base = webkit_web_inspector_get_web_view(inspector);
    return base ? GTK_WIDGET(base) : nullptr;
}

bool isInspectorAttached(WebKitWebView* view) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    return inspector && webkit_web_inspector_is_attached(inspector);
}

// Without a selected tab, or with one whose page is not a WebKitPage, the inspector fields keep
// their defaults and the key rules still decide.
bool routeInspectorKeyEquivalent(const KeyEvent& event, const WindowContext& state,
                                 SidebarPresentation& sidebar, const NativeWindow* eventWindow) {
    if (event.type != KeyEvent::Type::Down) return false;
    InspectorKeyContext context;
    const NativeWindow* window = state.nativeWindow();
    context.stateWindow = eventWindow == window;
    context.sheetAttached = window && window->hasAttachedSheet();
    auto tab = state.selectedTab();
    auto* page = tab ? dynamic_cast<WebKitPage*>(tab->existingWebView().get()) : nullptr;
    if (page) {
        context.inspectorAttached = isInspectorAttached(page->view());
        if (GtkWidget* inspector = inspectorWebView(page->view())) {
            GtkRoot* root = gtk_widget_get_root(inspector);
            GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
            // gtk_widget_is_ancestor is false for a widget and itself, so focus on the inspector's
            // own view needs the separate comparison.
            context.inspectorFocused =
                focus && (focus == inspector || gtk_widget_is_ancestor(focus, inspector));
        }
    }
    if (!isInspectorSidebarKey(event, context)) return false;
    sidebar.sidebarVisible = !sidebar.sidebarVisible.get();
    return true;
}

bool setTopContentInset(double, WebKitWebView*) { return false; }

std::optional<double> topContentInset(WebKitWebView*) { return std::nullopt; }

// The theme colour call returns false when the page declares none, and the background then fills
// the value in its place.
RgbaColor sampledTopColor(WebKitWebView* view) {
    GdkRGBA rgba;
    if (!webkit_web_view_get_theme_color(view, &rgba)) webkit_web_view_get_background_color(view, &rgba);
    return RgbaColor{rgba.red, rgba.green, rgba.blue, rgba.alpha};
}

bool isUserInitiated(WebKitNavigationAction* action) {
    return webkit_navigation_action_is_user_gesture(action);
}

}  // namespace mirl::WebKitAdapter
