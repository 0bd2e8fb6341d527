/*
 * Shows an extension's web page in a popover and sizes the popover to the page. The page starts at
 * the least size; when its load finishes, measurePage() runs a script in it and passes the result
 * to applyPreferredContentSize(). After that first size, messages from the page take the same
 * path. measuring_ separates the two phases, and shown_ holds the last size asked for, before
 * rounding.
 */
#include "gui/extensions/ExtensionPopupPanel.h"

#include <gdk/gdk.h>

#include <cmath>

#include "core/app/Appearance.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "web/extensions/ExtensionPopupSizing.h"

namespace mirl {

namespace {

// How big the page would be laid out at its own size.
constexpr const char* measureScript =
    "const e = document.documentElement; const b = document.body;"
    "return [Math.max(e.scrollWidth, b ? b.scrollWidth : 0), Math.max(e.scrollHeight, b ? b.scrollHeight : "
    "0)];";

}  // namespace

ExtensionPopupPanel::ExtensionPopupPanel(ExtensionPopup popup, GObjectRef<WebKitWebView> view,
                                         std::function<void()> close, std::function<ColorScheme()> scheme)
    : popup_(std::move(popup)),
      view_(std::move(view)),
      column_(Gtk::Orientation::VERTICAL, 0),
      titleRow_(Gtk::Orientation::HORIZONTAL, 4) {
    add_css_class("mirl-extension-popup");
    // A click elsewhere doesn't dismiss the pop-up; the close button runs the callback it was
    // given.
    set_autohide(false);
    set_has_arrow(true);
    set_position(Gtk::PositionType::TOP);
    setAccessibleLabel(*this, popup_.title + " extension");
    title_.set_text(popup_.title);
    title_.set_hexpand(true);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.add_css_class("mirl-extension-popup-title");
    close_ = std::make_unique<IconButton>(MirlIcon::close, "close", 11, std::move(close));
    titleRow_.set_margin_start(8);
    titleRow_.set_margin_end(2);
    titleRow_.set_margin_bottom(4);
    titleRow_.append(title_);
    titleRow_.append(*close_);
    column_.append(titleRow_);
    GtkWidget* page = GTK_WIDGET(view_.get());
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    gtk_box_append(column_.gobj(), page);
    set_child(column_);
    // The page is laid out at the least size first: what it then overflows by is the size it
    // asks for.
    shown_ = fittedContentSize({1, 1}, workArea());
    gtk_widget_set_size_request(page, static_cast<int>(shown_.width), static_cast<int>(shown_.height));
    // The handlers get a plain this as data, which is also the key by which the destructor
    // disconnects them.
    g_signal_connect(view_.get(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<ExtensionPopupPanel*>(self)->measurePage();
                     }),
                     this);
    // Later changes of the page's layout resize the pop-up, once it took its first size.
    g_signal_connect(view_.get(), "user-message-received",
                     G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer data) -> gboolean {
                         auto size = ExtensionPopupSizing::reportedSize(message);
                         // Any message that isn't a size report is left for other handlers. A size
                         // report counts as handled even when it is ignored because the first
                         // measurement hasn't been applied.
                         if (!size) return FALSE;
                         auto* self = static_cast<ExtensionPopupPanel*>(data);
                         if (!self->measuring_) self->applyPreferredContentSize(*size);
                         return TRUE;
                     }),
                     this);
    // The pop-up draws in the browser's light or dark appearance, whatever the window's theme.
    scheme_ = std::move(scheme);
    // This reads scheme_, so it has to come after the assignment above.
    followScheme();
    schemeObserver_ = MirlAppearance::shared().systemScheme.changed().connect([this] { followScheme(); });
}

void ExtensionPopupPanel::followScheme() {
    // The given function decides when there is one, otherwise the system's scheme. The opposite
    // class is removed first, so the pop-up never carries both.
    ColorScheme now = scheme_ ? scheme_() : MirlAppearance::shared().systemScheme.get();
    remove_css_class(colorSchemeClass(now == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark));
    add_css_class(colorSchemeClass(now));
}

ExtensionPopupPanel::~ExtensionPopupPanel() {
    schemeObserver_.disconnect();
    lifetime_.end();
    // The view is reference counted and may live on, so its handlers must go before this object
    // does. They go before loading stops, so that a load-changed caused by stopping no longer
    // starts a measurement.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    webkit_web_view_stop_loading(view_.get());
    // The page leaves the box while column_ still exists.
    gtk_box_remove(column_.gobj(), GTK_WIDGET(view_.get()));
}

// The full size of the monitor the pop-up is on. Without a surface, as during construction, the
// display's first monitor stands in, and with no monitor at all a fixed 1000 by 800.
PopupSize ExtensionPopupPanel::workArea() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gobj()));
    GdkMonitor* monitor = nullptr;
    if (auto* root = gtk_widget_get_native(GTK_WIDGET(gobj())); root && gtk_native_get_surface(root))
        monitor = gdk_display_get_monitor_at_surface(display, gtk_native_get_surface(root));
    if (!monitor && display) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) > 0) {
            // The list model returns a new reference, which the handle adopts and releases.
            auto first = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
            GdkRectangle area;
            gdk_monitor_get_geometry(first.get(), &area);
            return {static_cast<double>(area.width), static_cast<double>(area.height)};
        }
    }
    if (!monitor) return {1000, 800};
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    return {static_cast<double>(area.width), static_cast<double>(area.height)};
}

void ExtensionPopupPanel::applyPreferredContentSize(PopupSize requested) {
    // The first size is let through whatever it is, including the -1 by -1 of a failed
    // measurement. Later ones must pass as resize requests.
    if (!isPopupResizeRequest(requested) && !measuring_) return;
    // Cleared before the comparison below, so that a first size equal to the current one still
    // opens the way for the page's later reports.
    measuring_ = false;
    auto fitted = fittedContentSize(requested, workArea());
    // Changes of at most half a unit in both directions are dropped: from 320 by 200, 320.4 by
    // 200.3 does nothing, while 321 by 200 resizes.
    if (std::abs(fitted.width - shown_.width) <= 0.5 && std::abs(fitted.height - shown_.height) <= 0.5)
        return;
    shown_ = fitted;
    gtk_widget_set_size_request(GTK_WIDGET(view_.get()), static_cast<int>(std::lround(fitted.width)),
                                static_cast<int>(std::lround(fitted.height)));
}

void ExtensionPopupPanel::measurePage() {
    using Guard = std::function<void(PopupSize)>;
    // The script can finish after the panel is gone, so the callback carries a guard from
    // lifetime_ and not this. It is allocated here because the C callback takes only a pointer.
    auto* apply = new Guard(lifetime_.guard(
        [](ExtensionPopupPanel& self, PopupSize size) { self.applyPreferredContentSize(size); }));
    webkit_web_view_call_async_javascript_function(
        view_.get(), measureScript, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            // Takes back ownership at once, so the guard is freed on either way out.
            std::unique_ptr<Guard> apply(static_cast<Guard*>(data));
            auto value = GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, nullptr));
            // A page that can't be measured takes the default size.
            if (!value || !jsc_value_is_array(value.get())) return (*apply)({-1, -1});
            // The script returns width, then height, each the larger of the document's and the
            // body's: 200 and 320 give 320.
            auto width = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(value.get(), 0));
            auto height = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(value.get(), 1));
            (*apply)({jsc_value_to_double(width.get()), jsc_value_to_double(height.get())});
        },
        apply);
}

}  // namespace mirl
