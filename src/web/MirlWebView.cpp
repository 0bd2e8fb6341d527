/*
 * A GTK subclass of WebKit's web view that reports input to an owner and lets clicks through its
 * top strip. `mirl_web_view_init` attaches controllers for pointer, press and focus, whose
 * handlers forward to the owner if there is one. The `contains` override reads the insets stored
 * by `setTopInset` whenever GTK looks for the widget under a point. The back and forward queries
 * combine the engine's history with what the owner knows.
 */
#include "web/MirlWebView.h"

#include "core/web/WebPage.h"

struct _MirlWebView {
    WebKitWebView parent_instance;
    // Not owned, and null until `setOwner`, so each use checks it first.
    mirl::WebPageDelegate* owner;
    double configuredInset;
    double requestedInset;
    // Kept apart from the value because an inset of 0 that was set differs from none: configured 0
    // with requested 40 gives 0.
    bool hasConfiguredInset;
    bool hasRequestedInset;
};

G_DEFINE_FINAL_TYPE(MirlWebView, mirl_web_view, WEBKIT_TYPE_WEB_VIEW)

namespace {

double topInset(MirlWebView* view) {
    if (view->hasConfiguredInset) return view->configuredInset;
    if (view->hasRequestedInset) return view->requestedInset;
    return 0;
}

// Clicks in the band that the host keeps above the page go to what lies behind the view.
gboolean contains(GtkWidget* widget, double x, double y) {
    auto* view = MIRL_WEB_VIEW(widget);
    double inset = topInset(view);
    bool inside = x >= 0 && y >= 0 && x < gtk_widget_get_width(widget) && y < gtk_widget_get_height(widget);
    // With an inset of 40, a point at y = 39.5 is refused and falls through, while y = 40 goes to
    // the parent class. Points outside the widget are left to the parent class too.
    if (inset > 0 && inside && inset > y) return FALSE;
    return GTK_WIDGET_CLASS(mirl_web_view_parent_class)->contains(widget, x, y);
}

void pointerLeft(GtkEventControllerMotion*, gpointer data) {
    auto* view = MIRL_WEB_VIEW(data);
    if (view->owner) view->owner->pointerLeftPage();
}

void focusEntered(GtkEventControllerFocus*, gpointer data) {
    auto* view = MIRL_WEB_VIEW(data);
    if (view->owner) view->owner->pageFocused();
}

// Where a download the press leads to starts its feedback from.
void pressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    auto* view = MIRL_WEB_VIEW(data);
    if (!view->owner) return;
    GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), inWindow;
    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(widget));
    // The owner gets window coordinates. A view that is in no window, or whose point can't be
    // translated, reports the point in its own coordinates instead.
    if (!root || !gtk_widget_compute_point(widget, root, &point, &inWindow)) inWindow = point;
    view->owner->pagePressed(inWindow.x, inWindow.y);
}

}  // namespace

static void mirl_web_view_init(MirlWebView* view) {
    view->owner = nullptr;
    view->configuredInset = view->requestedInset = 0;
    view->hasConfiguredInset = view->hasRequestedInset = false;

    GtkEventController* motion = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    // The view serves as handler data without a reference: it owns the controllers added here, so
    // they don't keep it alive in a cycle.
    g_signal_connect(motion, "leave", G_CALLBACK(pointerLeft), view);
    gtk_widget_add_controller(GTK_WIDGET(view), motion);

    // Any button, seen before the page, which keeps every press.
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(pressed), view);
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(press));

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(focusEntered), view);
    gtk_widget_add_controller(GTK_WIDGET(view), focus);
}

static void mirl_web_view_class_init(MirlWebViewClass* klass) {
    GTK_WIDGET_CLASS(klass)->contains = contains;
}

namespace mirl::MirlWebViews {

MirlWebView* create(WebKitNetworkSession* session, WebKitSettings* settings,
                    WebKitWebsitePolicies* policies, WebKitWebView* related) {
    // The session argument is not used on this path, since a related view brings its own.
    if (related)
        return MIRL_WEB_VIEW(g_object_new(MIRL_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                          "website-policies", policies, nullptr));
    return MIRL_WEB_VIEW(g_object_new(MIRL_TYPE_WEB_VIEW, "network-session", session, "settings", settings,
                                      "website-policies", policies, nullptr));
}

void setOwner(MirlWebView* view, WebPageDelegate* owner) { view->owner = owner; }

WebPageDelegate* owner(MirlWebView* view) { return view->owner; }

// Nothing has to be refreshed after this, because `contains` reads the fields anew at each call.
void setTopInset(MirlWebView* view, std::optional<double> configured, std::optional<double> requested) {
    view->hasConfiguredInset = configured.has_value();
    view->configuredInset = configured.value_or(0);
    view->hasRequestedInset = requested.has_value();
    view->requestedInset = requested.value_or(0);
}

bool canGoBack(MirlWebView* view) {
    if (webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(view))) return true;
    // The owner is asked after the engine's own list has nothing further back, so the page's
    // history comes before the opener's.
    return view->owner && view->owner->hasOpenerTrail();
}

bool canGoForward(MirlWebView* view) {
    if (webkit_web_view_can_go_forward(WEBKIT_WEB_VIEW(view))) return true;
    return view->owner && view->owner->hasOpenerReturnItem();
}

}  // namespace mirl::MirlWebViews
