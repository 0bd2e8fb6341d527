#pragma once

#include <webkit/webkit.h>

#include "core/web/WebPage.h"

namespace mirl {

// A page on a WebKitGTK web view. Owns a reference to the view; the window places
// `widget()` in its layout.
class WebKitPage final : public WebPage {
public:
    WebKitPage();
    explicit WebKitPage(WebKitWebView* view);  // takes a reference to an existing view
    ~WebKitPage() override;

    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    void load(const std::string& address) override;
    void reload() override;
    void stop() override;

    std::string title() const override;
    std::string address() const override;
    double progress() const override;
    bool isLoading() const override;

    WebKitWebView* view() const { return view_; }
    GtkWidget* widget() const { return GTK_WIDGET(view_); }

private:
    void connect();
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static void onNotify(GObject*, GParamSpec* property, gpointer self);

    WebKitWebView* view_;
    bool failed_ = false;
};

}  // namespace mirl
