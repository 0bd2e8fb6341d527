#include "web/WebKitPage.h"

#include <cstring>

namespace mirl {

WebKitPage::WebKitPage() : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()))) { connect(); }

WebKitPage::WebKitPage(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(view))) { connect(); }

WebKitPage::~WebKitPage() {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
}

void WebKitPage::connect() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitPage::onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&WebKitPage::onLoadFailed), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(&WebKitPage::onNotify), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&WebKitPage::onNotify), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(&WebKitPage::onNotify), this);
}

void WebKitPage::load(const std::string& address) { webkit_web_view_load_uri(view_, address.c_str()); }

void WebKitPage::reload() { webkit_web_view_reload(view_); }

void WebKitPage::stop() { webkit_web_view_stop_loading(view_); }

std::string WebKitPage::title() const {
    const char* title = webkit_web_view_get_title(view_);
    return title ? title : "";
}

std::string WebKitPage::address() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

double WebKitPage::progress() const { return webkit_web_view_get_estimated_load_progress(view_); }

bool WebKitPage::isLoading() const { return webkit_web_view_is_loading(view_); }

void WebKitPage::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->failed_ = false;
    // A failed load also ends with FINISHED; it was reported through load-failed.
    if (event == WEBKIT_LOAD_FINISHED && !self->failed_) self->loadFinished_.emit();
}

gboolean WebKitPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    self->failed_ = true;
    self->loadFailed_.emit(error && error->message ? error->message : "the page couldn’t be loaded");
    return FALSE;
}

void WebKitPage::onNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    const char* name = g_param_spec_get_name(property);
    if (std::strcmp(name, "title") == 0)
        self->titleChanged_.emit();
    else if (std::strcmp(name, "uri") == 0)
        self->addressChanged_.emit();
    else
        self->progressChanged_.emit();
}

}  // namespace mirl
